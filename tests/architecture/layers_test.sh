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
for room in "$src"/engine/*/; do
  forbid "engine/$(basename "$room")" '#include ("(app|ui|cli)/|<Q)' "engine includes only files and config, and no Qt"
done
if ls "$src"/engine/*.h "$src"/engine/*.cpp >/dev/null 2>&1; then
  echo "FAIL: engine: every file lives in one of its rooms"
  failed=1
fi

# The engine's rooms include only the rooms they build on: the search knows nothing of
# runs; a run knows the search; the dry run, the undo history and the test pane build on
# those two; only the setup, which makes the commands, sees them all.
forbid engine/search '#include "engine/(run|dry_run|undo|setup|test_pane)/' "the search uses no other room"
forbid engine/run '#include "engine/(dry_run|undo|setup|test_pane)/' "a run uses only the search"
forbid engine/dry_run '#include "engine/(undo|setup|test_pane)/' "the dry run uses only the search and the run"
forbid engine/undo '#include "engine/(dry_run|setup|test_pane)/' "the undo history uses only the search and the run"
forbid engine/test_pane '#include "engine/(dry_run|undo|setup)/' "the test pane uses only the search and the run"
forbid app '#include ("(ui|cli|app/desktop)/|<Q)' "the start-up services below the window use no Qt"
forbid ui '#include "(app/desktop|cli)/' "the windows never include the desktop start-up or the CLI"
forbid cli '#include ("(ui|app/desktop)/|<Q)' "the CLI never includes the window"

# The steps of a run's setup live in engine/setup/run_setup only.
setup_steps='file_set|validate_filter|validate_format|SearchExpression|Make(Syntax|Match|Format)|make_unique<(ReplaceCommand|PreviewCommand)>|PreviewCommand [a-z_]+\('
forbid ui "$setup_steps" "the window describes a run to RunSetup and builds no part of it"
forbid cli "$setup_steps" "the CLI describes a run to RunSetup and builds no part of it"

if [ "$failed" -eq 0 ]; then echo "layers: every include points down; one run setup"; fi
exit "$failed"
