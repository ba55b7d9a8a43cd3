#!/usr/bin/env bash
# Runs the Linux backend's tests in a private desktop that belongs to an
# ordinary user, as a user's own desktop does; some applications (VLC) refuse
# to run as root. Run as root, it copies the tests, the helper, its client and
# the test programs where that user can read them, and runs them as the user
# brivane-desktop; run as anyone else, it runs them as that user.
#   scripts/user-desktop-tests.sh BIN_DIR [test arguments...]
set -euo pipefail
cd "$(dirname "$0")/.."
bin=${1:?usage: $0 BIN_DIR [test arguments...]}
shift
if [ "$(id -u)" -ne 0 ]; then
  exec scripts/desktop-session.sh "$bin/brivane_linux_tests" "$@"
fi

staged=$(mktemp -d /tmp/brivane-user-tests.XXXXXX)
trap 'rm -rf "$staged"' EXIT
mkdir "$staged/bin"
cp scripts/desktop-session.sh "$staged/"
cp "$bin/brivane_linux_tests" "$bin/brivane-ctl" "$bin/BrivaneComputerHelper" "$bin"/brivane-test-* "$staged/bin/"
chmod -R a+rX "$staged"
BRIVANE_TEST_BIN_DIR="$staged/bin" "$staged/desktop-session.sh" --user brivane-desktop "$staged/bin/brivane_linux_tests" "$@"
