# The options each program accepts beyond its own arguments; sourced by the
# tests of --help and of the manual pages.
declare -A program_options=(
  [issuepack]="--all --help -h --version"
  [zoxunpack]="--help -h --version"
  [zox2htm]="--script --no-status --read --export --export-all --mark --archive --base-url --help -h --version"
  [pcxtext]="--script --no-status --fit --save --rows --zoom --at --help -h --version"
  [colopt]="--help -h --version"
  [zoxtext]="--to-utf8 --from-utf8 --replace --ctrl-z --help -h --version"
  [scrview]="--script --no-status --png --rows --cell --help -h --version"
)
