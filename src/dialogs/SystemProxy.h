#pragma once
// The system's proxy for the "match the system" button of the settings
// dialog: the environment's proxy variables (https_proxy, http_proxy,
// all_proxy, either case), else what Qt reports as the system proxy.
#include <string>

// True when a proxy setting was found: enabled and server ("host:port" or
// "host") are filled. False leaves both untouched.
bool ReadSystemProxySettings(bool& enabled, std::string& server);

// "host:port" of a proxy variable's value, whatever its scheme
// ("http://user:pw@host:port/", "https://host:port", "host:port").
std::string proxyServerOfUrl(const std::string& value);
