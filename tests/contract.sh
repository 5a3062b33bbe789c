#!/usr/bin/env bash
# Runs the shared outside-contract check against the built binary when it is
# present beside the project; the same checks are kept here for a clean clone.
set -u
bin=${1:?usage: contract.sh PATH_TO_MORV}
here=$(cd "$(dirname "$0")" && pwd)
shared="$here/../../shared/checks/contract.sh"
if [ -f "$shared" ]; then exec bash "$shared" "$bin"; fi
exec bash "$here/contract_copy.sh" "$bin"
