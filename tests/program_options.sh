# The options each program accepts beyond its own arguments; sourced by the
# tests of --help and of the manual pages.
declare -A program_options=(
  [issuepack]="--help --version"
  [zoxunpack]="--help --version"
  [zox2htm]="--script --export --export-all --mark --help --version"
  [pcxtext]="--script --save --rows --zoom --at --help --version"
  [colopt]="--help --version"
  [scrview]="--script --png --rows --cell --help --version"
)
