# Installs the build into a fresh prefix and checks that every file a desktop needs is there:
# both programs, the manual, the desktop entry and the icon in each size, the man pages, the
# bash completion and the AppStream metainfo.
# Run with -DBUILD_DIR=... -DSOURCE_DIR=... -DPREFIX=...
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
                RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed:\n${output}")
endif()

set(expected bin/corvasta bin/corvasta-cli share/applications/corvasta.desktop
    share/icons/hicolor/scalable/apps/corvasta.svg
    share/man/man1/corvasta.1.gz share/man/man1/corvasta-cli.1.gz
    share/bash-completion/completions/corvasta-cli share/metainfo/com.orlend.corvasta.metainfo.xml)
foreach(size 16 22 24 32 48 64 128 256)
  list(APPEND expected share/icons/hicolor/${size}x${size}/apps/corvasta.png)
endforeach()
file(GLOB pages RELATIVE "${SOURCE_DIR}/help" "${SOURCE_DIR}/help/html/*")
foreach(page ${pages})
  list(APPEND expected share/corvasta/help/${page})
endforeach()
foreach(topic index Welcome UIFolder UIReplace UIOptions UILog UITest)
  list(APPEND expected share/corvasta/help/html/${topic}.htm)
endforeach()

set(missing "")
foreach(path ${expected})
  if(NOT EXISTS "${PREFIX}/${path}")
    string(APPEND missing "\n  ${path}")
  endif()
endforeach()
if(missing)
  message(FATAL_ERROR "missing under ${PREFIX}:${missing}")
endif()

foreach(program corvasta corvasta-cli)
  execute_process(COMMAND test -x "${PREFIX}/bin/${program}" RESULT_VARIABLE not_executable)
  if(not_executable)
    message(FATAL_ERROR "${PREFIX}/bin/${program} is not executable")
  endif()
endforeach()

# The desktop entry starts the installed program, with the folder it is given, and names the
# installed icon.
file(READ "${PREFIX}/share/applications/corvasta.desktop" entry)
foreach(line "Type=Application" "Exec=corvasta %f" "MimeType=inode/directory;" "Icon=corvasta" "Name=Corvasta")
  string(FIND "${entry}" "\n${line}\n" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "corvasta.desktop lacks the line ${line}")
  endif()
endforeach()
find_program(validate desktop-file-validate)
if(validate)
  execute_process(COMMAND "${validate}" "${PREFIX}/share/applications/corvasta.desktop"
                  RESULT_VARIABLE invalid OUTPUT_VARIABLE report ERROR_VARIABLE report)
  if(invalid)
    message(FATAL_ERROR "corvasta.desktop is not valid:\n${report}")
  endif()
endif()
message(STATUS "${PREFIX} holds every installed file")
