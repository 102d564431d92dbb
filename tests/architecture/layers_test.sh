#!/usr/bin/env bash
# The layers include only downwards, and the front ends leave every step of a run's setup
# to the engine's RunSetup. Usage: layers_test.sh SOURCE_DIR
set -uo pipefail
src="$1/src"
failed=0

# forbid FOLDER PATTERN WHY: no file of FOLDER (not its subfolders) may match PATTERN.
forbid() {
  local folder="$1" pattern="$2" why="$3" hits
  hits=$(grep -nE "$pattern" "$src/$folder"/*.h "$src/$folder"/*.cpp 2>/dev/null)
  if [ -n "$hits" ]; then
    echo "FAIL: $folder: $why"
    echo "$hits"
    failed=1
  fi
}

forbid config '#include ("(files|engine|app|ui|cli)/|<Q)' "config includes nothing above it and no Qt"
forbid files '#include ("(engine|app|ui|cli)/|<Q)' "files includes only config, and no Qt"
forbid engine '#include ("(app|ui|cli)/|<Q)' "engine includes only files and config, and no Qt"
forbid app '#include ("(ui|cli|app/desktop)/|<Q)' "the start-up services below the window use no Qt"
forbid ui '#include "(app/desktop|cli)/' "the windows never include the desktop start-up or the CLI"
forbid cli '#include ("(ui|app/desktop)/|<Q)' "the CLI never includes the window"

# The steps of a run's setup live in engine/run_setup only.
setup_steps='file_set|validate_filter|validate_format|SearchExpression|Make(Syntax|Match|Format)|make_unique<(ReplaceCommand|PreviewCommand)>|PreviewCommand [a-z_]+\('
forbid ui "$setup_steps" "the window describes a run to RunSetup and builds no part of it"
forbid cli "$setup_steps" "the CLI describes a run to RunSetup and builds no part of it"

if [ "$failed" -eq 0 ]; then echo "layers: every include points down; one run setup"; fi
exit "$failed"
