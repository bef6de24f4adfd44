#pragma once

#include "support/python.hpp"

namespace kestro::reelprobe {

// The node's identity and the API's address, as they were when it was made.
struct Env {
    Env();

    nb::object conf;
    nb::object origin_host;
    std::string vod_host = "localhost";
    std::string hostname;
    std::string uuid;
    std::string vod_api;
};

struct VodClientAPI {
    // Every title, with the images it should have.
    nb::object minimal() const;

    nb::object env;
};

// The image types ("banner.jpg") of each title.
using Images = OrderedMap<Strings>;

struct VodsMissingImages {
    nb::dict get_missing(const std::string& directory) const;
    Images recognize_required_images() const;
    Images recognize_local_images(const std::string& directory) const;
    nb::list process_ls_output(const std::string& directory) const;
    bool is_image(nb::handle file) const;
    bool is_empty(nb::handle file) const;

    nb::object vod_client;
};

}  // namespace kestro::reelprobe
