// Command goget is the floor that `kx group list` is measured against: one
// fresh process making the same HTTPS GET with the same client certificate,
// trusting the same stored CA, using only Go's standard library.
//
//	goget -certs $HOME/.vor/certs/127.0.9.1 https://127.0.9.1:8443/v3/containers/groups
package main

import (
	"crypto/tls"
	"crypto/x509"
	"flag"
	"fmt"
	"io"
	"net/http"
	"os"
	"path/filepath"
)

func main() {
	certs := flag.String("certs", "", "certificate directory holding cert.pem, key.pem and ca.pem")
	flag.Parse()
	if flag.NArg() != 1 || *certs == "" {
		fmt.Fprintln(os.Stderr, "usage: goget -certs DIR URL")
		os.Exit(2)
	}
	if err := get(*certs, flag.Arg(0)); err != nil {
		fmt.Fprintln(os.Stderr, err)
		os.Exit(1)
	}
}

func get(certs, url string) error {
	pair, err := tls.LoadX509KeyPair(filepath.Join(certs, "cert.pem"), filepath.Join(certs, "key.pem"))
	if err != nil {
		return err
	}
	roots, err := x509.SystemCertPool()
	if err != nil {
		roots = x509.NewCertPool()
	}
	ca, err := os.ReadFile(filepath.Join(certs, "ca.pem"))
	if err != nil {
		return err
	}
	roots.AppendCertsFromPEM(ca)
	client := &http.Client{Transport: &http.Transport{
		TLSClientConfig: &tls.Config{Certificates: []tls.Certificate{pair}, RootCAs: roots},
	}}
	resp, err := client.Get(url)
	if err != nil {
		return err
	}
	defer resp.Body.Close()
	_, err = io.Copy(os.Stdout, resp.Body)
	return err
}
