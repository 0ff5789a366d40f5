package hostlib

import "sync"

// CliRpcCmd is the host's RPC service as a plugin sees it: the same name,
// method signatures and argument and reply types as the real host's, answering
// from Answers and recording each call. Only the methods a plugin's getters
// and start-up use are served; any other gives net/rpc's "can't find method".
type CliRpcCmd struct {
	answers Answers

	mu       sync.Mutex
	calls    []Call
	metadata *PluginMetadata
}

func (c *CliRpcCmd) served(method, arg string) error {
	c.mu.Lock()
	c.calls = append(c.calls, Call{Method: method, Arg: arg})
	c.mu.Unlock()
	return c.answers.failure(method)
}

func (c *CliRpcCmd) record() ([]Call, *PluginMetadata) {
	c.mu.Lock()
	defer c.mu.Unlock()
	return append([]Call(nil), c.calls...), c.metadata
}

// SetPluginMetadata stores the metadata of an install.
func (c *CliRpcCmd) SetPluginMetadata(metadata PluginMetadata, accepted *bool) error {
	if err := c.served("SetPluginMetadata", ""); err != nil {
		return err
	}
	c.mu.Lock()
	c.metadata = &metadata
	c.mu.Unlock()
	*accepted = !c.answers.RefuseMetadata
	return nil
}

// IsMinCliVersion compares the host's version with the plugin's minimum.
func (c *CliRpcCmd) IsMinCliVersion(version string, recent *bool) error {
	if err := c.served("IsMinCliVersion", version); err != nil {
		return err
	}
	ok, err := c.answers.atLeast(version)
	*recent = ok
	return err
}

// IsLoggedIn answers the login state.
func (c *CliRpcCmd) IsLoggedIn(arg string, loggedIn *bool) error {
	if err := c.served("IsLoggedIn", arg); err != nil {
		return err
	}
	*loggedIn = c.answers.LoggedIn
	return nil
}

// ApiEndpoint answers the target API.
func (c *CliRpcCmd) ApiEndpoint(arg string, endpoint *string) error {
	return c.text("ApiEndpoint", arg, c.answers.Endpoint, endpoint)
}

// AccessToken answers the token, scheme included.
func (c *CliRpcCmd) AccessToken(arg string, token *string) error {
	return c.text("AccessToken", arg, c.answers.Token, token)
}

// Username answers the user name.
func (c *CliRpcCmd) Username(arg string, user *string) error {
	return c.text("Username", arg, c.answers.User, user)
}

// ApiVersion answers the API version.
func (c *CliRpcCmd) ApiVersion(arg string, version *string) error {
	return c.text("ApiVersion", arg, c.answers.APIVersion, version)
}

// GetCurrentSpace answers the targeted space.
func (c *CliRpcCmd) GetCurrentSpace(arg string, space *Space) error {
	if err := c.served("GetCurrentSpace", arg); err != nil {
		return err
	}
	space.Guid = c.answers.SpaceGuid
	space.Name = c.answers.SpaceName
	return nil
}

// GetCurrentOrg answers the targeted organisation; its quota stays zero.
func (c *CliRpcCmd) GetCurrentOrg(arg string, org *Organization) error {
	if err := c.served("GetCurrentOrg", arg); err != nil {
		return err
	}
	org.Guid = c.answers.OrgGuid
	org.Name = c.answers.OrgName
	return nil
}

func (c *CliRpcCmd) text(method, arg, answer string, reply *string) error {
	if err := c.served(method, arg); err != nil {
		return err
	}
	*reply = answer
	return nil
}
