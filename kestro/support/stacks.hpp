// Where the two recording stacks live, for the modules that look at them from outside.
#pragma once

namespace kestro::stacks {

struct Stack {
    const char* name;
    const char* directory;
    const char* compose_file;
    const char* environment_file;
};

constexpr Stack kOrigin{"der-irevoz", "/usr/local/etc/der-irevoz", "/usr/local/etc/der-irevoz/docker-compose.dov.yml",
                        "/usr/local/etc/der-irevoz/.env"};
constexpr Stack kEdge{"outpost", "/usr/local/etc/outpost", "/usr/local/etc/outpost/docker-compose.outpost.yml",
                      "/usr/local/etc/outpost/.env"};

}  // namespace kestro::stacks
