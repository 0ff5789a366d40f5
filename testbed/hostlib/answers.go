package hostlib

import (
	"errors"
	"fmt"
	"strconv"
	"strings"
)

// Answers is what the stand-in host tells the plugin. The zero value is a
// recent host that is logged out, has no target and accepts the metadata.
type Answers struct {
	LoggedIn   bool   `json:"logged_in"`
	Endpoint   string `json:"endpoint"`    // ApiEndpoint
	Token      string `json:"token"`       // AccessToken, scheme included ("bearer ...")
	SpaceGuid  string `json:"space_guid"`  // GetCurrentSpace
	SpaceName  string `json:"space_name"`  //
	OrgGuid    string `json:"org_guid"`    // GetCurrentOrg
	OrgName    string `json:"org_name"`    //
	User       string `json:"user"`        // Username
	APIVersion string `json:"api_version"` // ApiVersion
	// The host's own version, against which IsMinCliVersion compares;
	// "" stands for DefaultCLIVersion.
	CLIVersion string `json:"cli_version"`
	// SetPluginMetadata answers false.
	RefuseMetadata bool `json:"refuse_metadata"`
	// Method name (e.g. "AccessToken") to the error text that call returns.
	Failures map[string]string `json:"failures"`
	// The plugin gets a port on which nothing listens.
	Unreachable bool `json:"unreachable"`
	// Method name to a fault that replaces its reply on the wire (faults.go);
	// SilentMS bounds FaultSilent.
	Faults   map[string]Fault `json:"faults,omitempty"`
	SilentMS int              `json:"silent_ms,omitempty"`
}

// DefaultCLIVersion is the host version used when Answers.CLIVersion is empty.
const DefaultCLIVersion = "8.18.4"

func (a Answers) failure(method string) error {
	if text, ok := a.Failures[method]; ok {
		return errors.New(text)
	}
	return nil
}

// atLeast reports whether the host version is at least the wanted one, with
// the error texts of the semver parser the host uses for a malformed wanted
// version.
func (a Answers) atLeast(wanted string) (bool, error) {
	host := a.CLIVersion
	if host == "" {
		host = DefaultCLIVersion
	}
	have, err := parseVersion(host)
	if err != nil {
		return false, fmt.Errorf("host version %q: %v", host, err)
	}
	want, err := parseVersion(wanted)
	if err != nil {
		return false, err
	}
	for i := range have {
		if have[i] != want[i] {
			return have[i] > want[i], nil
		}
	}
	return true, nil
}

func parseVersion(text string) ([3]uint64, error) {
	var version [3]uint64
	if text == "" {
		return version, errors.New("Version string empty")
	}
	parts := strings.SplitN(text, ".", 3)
	if len(parts) != 3 {
		return version, errors.New("No Major.Minor.Patch elements found")
	}
	// Pre-release and build suffixes do not matter to the stand-in.
	if cut := strings.IndexAny(parts[2], "-+"); cut >= 0 {
		parts[2] = parts[2][:cut]
	}
	for i, part := range parts {
		if len(part) > 1 && part[0] == '0' {
			return version, fmt.Errorf("Version element %q must not contain leading zeroes", part)
		}
		n, err := strconv.ParseUint(part, 10, 64)
		if err != nil {
			return version, fmt.Errorf("Invalid character(s) found in version element %q", part)
		}
		version[i] = n
	}
	return version, nil
}
