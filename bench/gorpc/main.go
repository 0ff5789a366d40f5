// Command gorpc is the yardstick for kx's start-up under the host: a minimal
// plugin that talks to the host exactly as plugins built on the host's Go
// plugin library do (standard library net/rpc, a new connection for every
// call, a bare connection first to see that the host is there).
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
)

type VersionType struct{ Major, Minor, Build int }

type Usage struct {
	Usage   string
	Options map[string]string
}

type Command struct {
	Name         string
	Alias        string
	HelpText     string
	UsageDetails Usage
}

type PluginMetadata struct {
	Name           string
	Version        VersionType
	LibraryVersion VersionType
	MinCliVersion  VersionType
	Commands       []Command
}

type SpaceFields struct{ Guid, Name string }
type Space struct{ SpaceFields }

type QuotaFields struct {
	Guid, Name                       string
	MemoryLimit, InstanceMemoryLimit int64
	RoutesLimit, ServicesLimit       int
	NonBasicServicesAllowed          bool
}
type OrganizationFields struct {
	Guid, Name      string
	QuotaDefinition QuotaFields
}
type Organization struct{ OrganizationFields }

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
		call("SetPluginMetadata", PluginMetadata{
			Name:          "Ostrel-Containers",
			Version:       VersionType{0, 8, 763},
			MinCliVersion: VersionType{6, 11, 763},
			Commands: []Command{{
				Name:         "kx",
				HelpText:     "Ostrel Containers plug-in\n",
				UsageDetails: Usage{Usage: strings.Repeat("help text of kx's length\n", 80)},
			}},
		}, &accepted)
		if !accepted {
			os.Exit(1)
		}
		os.Exit(0)
	}
	var recent, loggedIn bool
	var endpoint, token, user, version string
	var space Space
	var org Organization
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
