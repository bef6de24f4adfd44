// The stack manager's API.
#pragma once

#include "support/python.hpp"

namespace kestro::dov {

constexpr const char* kOrganizationsEndpoint = "organizations/manager/";

// fastapi's `HTTPException`, for the host's web service.
nb::object http_exception(int status, nb::handle detail);

nb::object get_info_from_dov(const std::string& endpoint);
// Reports a failure in the log and returns.
void add_edge_info_to_dov(const std::string& ip_origin, const std::string& ip_edge, const std::string& domain,
                          const std::string& label);

}  // namespace kestro::dov
