// The recordings' storage: an NFS export or a local LVM volume.
#pragma once

#include "support/python.hpp"

namespace kestro::dov {

void mount_storage(const std::string& host, const std::string& directory);
// Destroys the volume group `vinto` and whatever the device holds.
void mount_lvm_storage(const std::string& device);
// 0, or 1 after a message.
int unmount_storage();

}  // namespace kestro::dov
