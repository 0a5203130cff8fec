# The integrator's manual as it ships in every archive, sourced by make_dist.sh and
# check_dist.sh: README.md, the pictures it shows and examples/, at the paths README's links
# name. manual_files ROOT prints those paths, relative to ROOT, one a line.
manual_files() {
  local root=$1
  echo README.md
  grep -o '](docs/[^)]*)' "$root/README.md" | sed 's/^](//; s/)$//' | sort -u
  (cd "$root" && find examples -type f ! -name '*.pyc' ! -path '*/__pycache__/*' | sort)
}

# README as it ships: its links to the settings sample and the reference name them where
# they lie in the archive, beside it.
packed_readme() {
  sed -E 's#\[`package/(mis\.ini|REFERENCE\.txt)`\]\(package/#[`\1`](#g' "$1"
}
