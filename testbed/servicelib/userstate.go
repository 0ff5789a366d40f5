package servicelib

import (
	"encoding/json"
	"net/http"
	"os"
	"path/filepath"
)

// ConfigText is the configuration file a first successful init leaves: the
// eight keys written at creation, then tkr_host, then one empty line.
func ConfigText(serviceHost, regHost string) string {
	return "docker_path = docker\n" +
		"os_tenant = \n" +
		"cf_path = cf\n" +
		"debug_cli = false\n" +
		"os_user = \n" +
		"api_key = \n" +
		"reg_host = " + regHost + "\n" +
		"prog_name = vor\n" +
		"tkr_host = " + serviceHost + "\n" +
		"\n"
}

// WriteUserState makes home look like the home of a user who ran init
// against this service: $HOME/.vor/vor-cfg.ini naming serviceHost and
// regHost, and $HOME/.vor/certs/<serviceHost>/ holding ca.pem, server.pem and
// a fresh client pair cert.pem and key.pem (key.pem readable by its owner
// alone). serviceHost is normally s.Host().
func (s *Service) WriteUserState(home, serviceHost, regHost string) error {
	certPEM, keyPEM, err := s.IssueClientPair()
	if err != nil {
		return err
	}
	stateDir := filepath.Join(home, ".vor")
	certDir := filepath.Join(stateDir, "certs", serviceHost)
	if err := os.MkdirAll(certDir, 0o755); err != nil {
		return err
	}
	files := []struct {
		name     string
		contents []byte
		mode     os.FileMode
	}{
		{"ca.pem", s.CAPEM(), 0o644},
		{"server.pem", s.ServerCertPEM(), 0o644},
		{"cert.pem", certPEM, 0o644},
		{"key.pem", keyPEM, 0o600},
	}
	for _, f := range files {
		if err := os.WriteFile(filepath.Join(certDir, f.name), f.contents, f.mode); err != nil {
			return err
		}
	}
	return os.WriteFile(filepath.Join(stateDir, "vor-cfg.ini"), []byte(ConfigText(serviceHost, regHost)), 0o644)
}

// EnrolmentRoute answers the certificate request of init (PUT
// /v3/tlskey/refresh, no client certificate needed) with 201 and a fresh
// bundle: the CA, the server certificate, a client pair and regHost.
func (s *Service) EnrolmentRoute(regHost string) (Route, error) {
	body, err := s.enrolmentBundle(regHost)
	if err != nil {
		return Route{}, err
	}
	return Route{
		Method:    http.MethodPut,
		Path:      "/v3/tlskey/refresh",
		Anonymous: true,
		Reply:     Reply{Status: http.StatusCreated, Body: body},
	}, nil
}

// enrolmentBundle is the body of a certificate reply with a client pair
// issued now.
func (s *Service) enrolmentBundle(regHost string) (string, error) {
	certPEM, keyPEM, err := s.IssueClientPair()
	if err != nil {
		return "", err
	}
	body, err := json.Marshal(map[string]string{
		"ca_cert":     string(s.CAPEM()),
		"server_cert": string(s.ServerCertPEM()),
		"user_cert":   string(certPEM),
		"user_key":    string(keyPEM),
		"reg_host":    regHost,
	})
	return string(body), err
}
