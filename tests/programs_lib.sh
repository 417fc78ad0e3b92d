# Shared by the tests of the installed tool set: the programs' paths from
# name=path arguments, a count of failures, and a scratch folder removed at
# exit. Source it with the name=path arguments:
#   source "$(dirname "$0")/programs_lib.sh" "$@"
# Gives: path[NAME], failures and fail MESSAGE, work.
declare -A path
for pair in "$@"; do path[${pair%%=*}]=${pair#*=}; done

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
