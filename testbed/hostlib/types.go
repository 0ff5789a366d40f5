package hostlib

// The types that travel between the host and a plugin, with the host's own
// names and field shapes: gob matches struct fields by name, and these are the
// exact shapes a real host decodes into and encodes from.

// VersionType is a plugin's version or minimum host version.
type VersionType struct {
	Major int
	Minor int
	Build int
}

// Usage is the usage text and options of one plugin command.
type Usage struct {
	Usage   string
	Options map[string]string
}

// Command is one command a plugin adds to the host.
type Command struct {
	Name         string
	Alias        string
	HelpText     string
	UsageDetails Usage
}

// PluginMetadata is what a plugin registers with on install.
type PluginMetadata struct {
	Name           string
	Version        VersionType
	LibraryVersion VersionType
	MinCliVersion  VersionType
	Commands       []Command
}

// SpaceFields and Space are the reply of GetCurrentSpace. The embedded struct
// travels as a field of its own, as it does from a real host.
type SpaceFields struct {
	Guid string
	Name string
}

// Space is the targeted space.
type Space struct {
	SpaceFields
}

// QuotaFields is the organisation quota; hosts since v6.12 leave it zero.
type QuotaFields struct {
	Guid                    string
	Name                    string
	MemoryLimit             int64
	InstanceMemoryLimit     int64
	RoutesLimit             int
	ServicesLimit           int
	NonBasicServicesAllowed bool
}

// OrganizationFields holds the organisation's identity and quota.
type OrganizationFields struct {
	Guid            string
	Name            string
	QuotaDefinition QuotaFields
}

// Organization is the reply of GetCurrentOrg.
type Organization struct {
	OrganizationFields
}
