// Which adapter orvx opens when the command line names none. EtherCAT frames are broadcasts:
// sent on an office network card they reach every machine there, so the user's own setting comes
// first, and adapters that carry no IP address (a card kept for the segment) are tried before
// the ones that do.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace orvx::cli {

// An adapter the user set up, as a number or an interface name, and where it was set.
struct AdapterSetting {
  std::string adapter;
  std::string source;  // "ORVX_ADAPTER" or the config file's path
};

using VariableLookup = std::function<const char*(const char*)>;

// The config files looked at, in order: $XDG_CONFIG_HOME/orvx/orvx.conf (or
// $HOME/.config/orvx/orvx.conf), then /etc/orvx/orvx.conf.
std::vector<std::string> configFiles(const VariableLookup& variable);

// ORVX_ADAPTER when set and not empty, else the first config file's "adapter = NAME" line.
// A config file that exists but cannot be used sets `error`.
std::optional<AdapterSetting> configuredAdapter(const VariableLookup& variable, std::string& error);

// The interface name an adapter description starts with ("eth0" of "eth0 (Intel I210)").
std::string interfaceOf(const std::string& description);

// Adapter numbers in the order to try them: those without an address first, each group in list
// order.
std::vector<size_t> adapterTryOrder(const std::vector<std::string>& descriptions,
                                    const std::function<bool(const std::string&)>& hasAddress);

// Whether the interface is a loopback or carries an IPv4 or non-link-local IPv6 address.
bool interfaceHasAddress(const std::string& interface);

}  // namespace orvx::cli
