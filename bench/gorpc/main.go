// Command gorpc is the yardstick for kx's start-up under the host: a minimal
// plugin that talks to the host exactly as plugins built on the host's Go
// plugin library do (standard library net/rpc, a new connection for every
// call, a bare connection first to see that the host is there). The wire
// types are the host's, borrowed from the stand-in host.
//
//	gorpc <port> SendMetadata   registers metadata the size of kx's
//	gorpc <port> <words...>     asks IsMinCliVersion, then the seven questions
package main

import (
	"fmt"
	"net"
	"net/rpc"
	"os"
	"strings"
	"time"

	"kx/testbed/hostlib"
)

var address string

func call(method string, arg, reply interface{}) {
	client, err := rpc.Dial("tcp", address)
	if err != nil {
		fmt.Println(err)
		os.Exit(1)
	}
	defer client.Close()
	if err := client.Call("CliRpcCmd."+method, arg, reply); err != nil {
		fmt.Println(err)
		os.Exit(1)
	}
}

func ping() {
	var err error
	for i := 0; i < 5; i++ {
		var conn net.Conn
		if conn, err = net.Dial("tcp", address); err == nil {
			conn.Close()
			return
		}
		time.Sleep(200 * time.Millisecond)
	}
	fmt.Println(err)
	os.Exit(1)
}

func main() {
	if len(os.Args) < 2 {
		fmt.Printf("This cf CLI plugin is not intended to be run on its own\n\n")
		os.Exit(1)
	}
	address = "127.0.0.1:" + os.Args[1]
	ping()
	if len(os.Args) == 3 && os.Args[2] == "SendMetadata" {
		var accepted bool
		call("SetPluginMetadata", hostlib.PluginMetadata{
			Name:          "Ostrel-Containers",
			Version:       hostlib.VersionType{Major: 0, Minor: 8, Build: 763},
			MinCliVersion: hostlib.VersionType{Major: 6, Minor: 11, Build: 763},
			Commands: []hostlib.Command{{
				Name:         "kx",
				HelpText:     "Ostrel Containers plug-in\n",
				UsageDetails: hostlib.Usage{Usage: strings.Repeat("help text of kx's length\n", 80)},
			}},
		}, &accepted)
		if !accepted {
			os.Exit(1)
		}
		os.Exit(0)
	}
	var recent, loggedIn bool
	var endpoint, token, user, version string
	var space hostlib.Space
	var org hostlib.Organization
	call("IsMinCliVersion", "6.11.763", &recent)
	if !recent {
		fmt.Printf("Minimum CLI version 6.11.763 is required to run this plugin command\n\n")
		os.Exit(0)
	}
	call("IsLoggedIn", "", &loggedIn)
	call("ApiEndpoint", "", &endpoint)
	call("AccessToken", "", &token)
	call("GetCurrentSpace", "", &space)
	call("GetCurrentOrg", "", &org)
	call("Username", "", &user)
	call("ApiVersion", "", &version)
}
