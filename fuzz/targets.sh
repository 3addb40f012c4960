# Sourced by fuzz/run and fuzz/refresh-corpus: the fuzz targets a fuzz build has, as listed
# in its fuzz-targets.txt (written by fuzz/CMakeLists.txt), with their dictionaries and seeds.

# load_fuzz_targets BUILD_DIR [TARGET...]: sets fuzz_targets (the given ones, or all),
# fuzz_dict[TARGET] (the -dict= option, or nothing), fuzz_seeds[TARGET] (folders,
# ':'-separated) and fuzz_max_len[TARGET] (the largest input a run makes).
load_fuzz_targets() {
  local build=$1 list name dict seeds max_len
  shift
  list="$build/fuzz-targets.txt"
  [ -f "$list" ] || { echo "no $list: configure a fuzz build first (make fuzz)" >&2; exit 2; }
  declare -gA fuzz_dict=() fuzz_seeds=() fuzz_max_len=()
  local all=()
  while IFS=$'\t' read -r name dict seeds max_len; do
    [ -n "$name" ] || continue
    all+=("$name")
    fuzz_dict[$name]=""
    [ "$dict" = - ] || fuzz_dict[$name]="-dict=$top/$dict"
    fuzz_seeds[$name]=$seeds
    fuzz_max_len[$name]=${max_len:-4096}
  done <"$list"
  if [ $# -gt 0 ]; then
    for name in "$@"; do
      [ -n "${fuzz_seeds[$name]+set}" ] || { echo "no fuzz target $name in $list" >&2; exit 2; }
    done
    fuzz_targets=("$@")
  else
    fuzz_targets=("${all[@]}")
  fi
}

# fuzz_inputs TARGET: the folders that seed a run of TARGET, the kept corpus first.
fuzz_inputs() {
  local target=$1 dir
  [ -d "$here/corpus/$target" ] && echo "$here/corpus/$target"
  local IFS=:
  for dir in ${fuzz_seeds[$target]}; do
    [ -d "$top/$dir" ] && echo "$top/$dir"
  done
  return 0
}
