#!/usr/bin/env bash
# The same checks as for the deleted work folder.
exec bash "$(dirname "$0")/fault_render_folder_deleted.check.sh"
