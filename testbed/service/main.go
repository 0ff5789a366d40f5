// Command service runs the stand-in container service for a demo or a manual
// session with kx, until it is interrupted or terminated.
//
//	go run ./testbed/service [flags]
//
// Flags:
//
//	-addr 127.0.3.7   loopback address to listen on; the port is always 8443
//	-dns NAME         a DNS name for the server certificate besides the address
//	-case FILE        JSON case file: {"dns_name": "...", "routes": [{"method": "GET",
//	                  "path": "/v3/containers/groups", "query": "all=true",
//	                  "anonymous": false, "status": 200, "reason": "OK",
//	                  "headers": [["Content-Type", "application/json"]],
//	                  "body": "...", "body_json": [...], "chunked": false,
//	                  "delay_ms": 0, "fault": "close|reset|huge|stall",
//	                  "huge_bytes": 0}], "untrusted_server_cert": false}
//	-ca FILE          where to write the CA certificate (default: ca.pem in a new
//	                  temporary directory)
//	-home DIR         make DIR the home of a user who ran init against this
//	                  service (configuration file and certificates)
//	-reg-host NAME    registry host written by -home and sent by -enrol
//	                  (default registry.test)
//	-enrol            answer init's certificate request with a fresh bundle
//	-log              print each request on standard error
//
// On start it prints two lines, "service https://ADDR:8443" and "ca PATH".
package main

import (
	"flag"
	"fmt"
	"os"
	"os/signal"
	"path/filepath"
	"syscall"
	"time"

	"kx/testbed/servicelib"
)

func main() {
	addr := flag.String("addr", "127.0.3.7", "loopback address to listen on (port 8443)")
	dnsName := flag.String("dns", "", "DNS name for the server certificate")
	caseFile := flag.String("case", "", "JSON case file")
	caFile := flag.String("ca", "", "where to write the CA certificate")
	home := flag.String("home", "", "home directory to initialise for this service")
	regHost := flag.String("reg-host", "registry.test", "registry host for -home and -enrol")
	enrol := flag.Bool("enrol", false, "answer the certificate request of init")
	logRequests := flag.Bool("log", false, "print each request on standard error")
	flag.Parse()

	if err := run(*addr, *dnsName, *caseFile, *caFile, *home, *regHost, *enrol, *logRequests); err != nil {
		fmt.Fprintln(os.Stderr, "service:", err)
		os.Exit(1)
	}
}

func run(addr, dnsName, caseFile, caFile, home, regHost string, enrol, logRequests bool) error {
	var c servicelib.Case
	if caseFile != "" {
		loaded, err := servicelib.LoadCase(caseFile)
		if err != nil {
			return err
		}
		c = loaded
	}
	if dnsName != "" {
		c.DNSName = dnsName
	}
	svc, err := servicelib.Start(addr, c)
	if err != nil {
		return err
	}
	defer svc.Close()

	if enrol {
		route, err := svc.EnrolmentRoute(regHost)
		if err != nil {
			return err
		}
		svc.Handle(route)
	}
	if home != "" {
		if err := svc.WriteUserState(home, svc.Host(), regHost); err != nil {
			return err
		}
	}
	if caFile == "" {
		dir, err := os.MkdirTemp("", "kx-service-")
		if err != nil {
			return err
		}
		caFile = filepath.Join(dir, "ca.pem")
	}
	if err := os.WriteFile(caFile, svc.CAPEM(), 0o644); err != nil {
		return err
	}
	fmt.Printf("service %s\nca %s\n", svc.BaseURL(), caFile)

	signals := make(chan os.Signal, 1)
	signal.Notify(signals, syscall.SIGINT, syscall.SIGTERM)
	if !logRequests {
		<-signals
		return nil
	}
	printed := 0
	for {
		select {
		case <-signals:
			return nil
		case <-tick():
			requests := svc.Requests()
			for _, r := range requests[printed:] {
				fmt.Fprintf(os.Stderr, "%s (client certificate: %s) %q\n", r.Line(), r.ClientCert, r.Body)
			}
			printed = len(requests)
		}
	}
}

// tick paces the request log.
func tick() <-chan time.Time { return time.After(200 * time.Millisecond) }
