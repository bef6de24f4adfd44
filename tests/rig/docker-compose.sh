#!/bin/sh
# A docker CLI plugin for machines that have only the standalone docker-compose.
[ "$1" = docker-cli-plugin-metadata ] && exec echo '{"SchemaVersion": "0.1.0", "Vendor": "test node"}'
while [ "$1" != compose ]; do shift; done
shift
exec docker-compose "$@"
