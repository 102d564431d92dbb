# Builds the Debian package from the build folder with CPack, checks what it holds, extracts
# it with dpkg-deb -x and runs what a user and Debian's tools would run on the extracted files:
# both programs' --version and --help, desktop-file-validate, appstreamcli validate, man -l on
# both pages (whose options must be those of --help) and lintian.
# Run with -DBUILD_DIR=... -DSOURCE_DIR=... -DWORK_DIR=... -DVERSION=...
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")

# Runs a command; stops the test when it fails or, with CLEAN, when it says anything at all.
# OUT names the variable that receives standard output and standard error together.
function(run out)
  cmake_parse_arguments(PARSE_ARGV 1 arg "CLEAN" "" "COMMAND")
  execute_process(COMMAND ${arg_COMMAND} RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
  string(REPLACE ";" " " shown "${arg_COMMAND}")
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${shown} failed (${status}):\n${output}")
  endif()
  if(arg_CLEAN AND NOT output STREQUAL "")
    message(FATAL_ERROR "${shown} reported:\n${output}")
  endif()
  set(${out} "${output}" PARENT_SCOPE)
endfunction()

function(expect_text text expected what)
  string(FIND "${text}" "${expected}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${what} lacks \"${expected}\":\n${text}")
  endif()
endfunction()

# --- The package -------------------------------------------------------------------------
run(ignored COMMAND "${CMAKE_CPACK_COMMAND}" -G DEB --config "${BUILD_DIR}/CPackConfig.cmake" -B "${WORK_DIR}/out")
file(GLOB packages "${WORK_DIR}/out/corvasta_*.deb")
execute_process(COMMAND dpkg --print-architecture OUTPUT_VARIABLE architecture OUTPUT_STRIP_TRAILING_WHITESPACE)
set(package "${WORK_DIR}/out/corvasta_${VERSION}_${architecture}.deb")
if(NOT packages STREQUAL package)
  message(FATAL_ERROR "expected ${package} alone, found: ${packages}")
endif()

# Control fields: dpkg-shlibdeps found the libraries the programs link.
run(control COMMAND dpkg-deb --field "${package}")
foreach(field "Package: corvasta" "Version: ${VERSION}" "Architecture: ${architecture}"
        "Maintainer: Orlend <support@orlend.com>" "Section: utils" "libqt6widgets6" "libboost-regex1.74.0"
        "libicu72" "libxxhash0" "libc6 (>=" "qt6-qpa-plugins" "libqt6svg6")
  expect_text("${control}" "${field}" "the control fields")
endforeach()

# Contents: every file a user, a desktop and Debian's tools look for.
run(listing COMMAND dpkg-deb --contents "${package}")
set(expected usr/bin/corvasta usr/bin/corvasta-cli
    usr/share/applications/corvasta.desktop
    usr/share/icons/hicolor/scalable/apps/corvasta.svg
    usr/share/man/man1/corvasta.1.gz usr/share/man/man1/corvasta-cli.1.gz
    usr/share/bash-completion/completions/corvasta-cli
    usr/share/metainfo/com.orlend.corvasta.metainfo.xml
    usr/share/doc/corvasta/copyright usr/share/doc/corvasta/changelog.gz)
foreach(size 16 22 24 32 48 64 128 256)
  list(APPEND expected usr/share/icons/hicolor/${size}x${size}/apps/corvasta.png)
endforeach()
file(GLOB_RECURSE pages RELATIVE "${SOURCE_DIR}/help" "${SOURCE_DIR}/help/*")
foreach(page ${pages})
  list(APPEND expected usr/share/corvasta/help/${page})
endforeach()
foreach(path ${expected})
  expect_text("${listing}" " ./${path}\n" "the package's contents")
endforeach()

set(root "${WORK_DIR}/root")
run(ignored COMMAND dpkg-deb -x "${package}" "${root}")
file(READ "${root}/usr/share/bash-completion/completions/corvasta-cli" completion)
file(READ "${SOURCE_DIR}/data/corvasta-cli.bash-completion" completion_source)
if(NOT completion STREQUAL completion_source)
  message(FATAL_ERROR "the installed bash completion differs from data/corvasta-cli.bash-completion")
endif()

# --- The programs, without a display -----------------------------------------------------
set(no_display ${CMAKE_COMMAND} -E env --unset=DISPLAY --unset=WAYLAND_DISPLAY --unset=QT_QPA_PLATFORM)
foreach(program corvasta corvasta-cli)
  run(version COMMAND ${no_display} "${root}/usr/bin/${program}" --version)
  if(NOT version MATCHES "^${program} ${VERSION}\nCopyright \\(C\\) [0-9]+ Orlend\n$")
    message(FATAL_ERROR "${program} --version printed:\n${version}")
  endif()
  run(help_${program} COMMAND ${no_display} "${root}/usr/bin/${program}" --help)
  expect_text("${help_${program}}" "Usage: ${program} " "${program} --help")
endforeach()

# --- Desktop entry and AppStream metainfo ------------------------------------------------
run(ignored CLEAN COMMAND desktop-file-validate "${root}/usr/share/applications/corvasta.desktop")
file(READ "${root}/usr/share/applications/corvasta.desktop" entry)
foreach(line "Exec=corvasta %f" "MimeType=inode/directory;")
  expect_text("${entry}" "\n${line}\n" "corvasta.desktop")
endforeach()
set(metainfo "${root}/usr/share/metainfo/com.orlend.corvasta.metainfo.xml")
run(report COMMAND appstreamcli validate --no-net --pedantic "${metainfo}")
if(report MATCHES "(^|\n)[EWIP]: ")
  message(FATAL_ERROR "appstreamcli validate reported:\n${report}")
endif()
# Each screenshot is one of docs/screenshots/, under the web site's address.
file(READ "${metainfo}" metainfo_text)
expect_text("${metainfo_text}" "<release version=\"${VERSION}\"" "the metainfo")
string(REGEX MATCHALL "https://www.orlend.com/corvasta/screenshots/[^<]+" shots "${metainfo_text}")
if(NOT shots)
  message(FATAL_ERROR "the metainfo names no screenshot")
endif()
foreach(shot ${shots})
  get_filename_component(name "${shot}" NAME)
  if(NOT EXISTS "${SOURCE_DIR}/docs/screenshots/${name}")
    message(FATAL_ERROR "the screenshot ${shot} is not in docs/screenshots/")
  endif()
endforeach()

# --- Man pages ---------------------------------------------------------------------------
# The option words ("-s", "--search") of option tags, one tag a list item.
function(option_words tags out)
  set(words "")
  foreach(tag IN LISTS tags)
    string(REGEX MATCHALL "(^|[ ,])--?[A-Za-z][-A-Za-z]*" found "${tag}")
    foreach(word ${found})
      string(REGEX REPLACE "^[ ,]" "" word "${word}")
      list(APPEND words "${word}")
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES words)
  list(SORT words)
  set(${out} "${words}" PARENT_SCOPE)
endfunction()

set(man_environment ${CMAKE_COMMAND} -E env LC_ALL=C.UTF-8 MANWIDTH=80 MANPAGER=cat PAGER=cat)
foreach(program corvasta corvasta-cli)
  set(page "${root}/usr/share/man/man1/${program}.1.gz")
  # --warnings: groff's complaints about the page go to standard error and fail the test.
  execute_process(COMMAND ${man_environment} man --warnings -l "${page}"
                  RESULT_VARIABLE status OUTPUT_VARIABLE rendered ERROR_VARIABLE warnings)
  if(NOT status EQUAL 0 OR NOT warnings STREQUAL "")
    message(FATAL_ERROR "man -l ${program}.1.gz failed (${status}):\n${warnings}")
  endif()
  foreach(heading NAME SYNOPSIS DESCRIPTION OPTIONS "SEE ALSO" COPYRIGHT)
    expect_text("${rendered}" "\n${heading}\n" "${program}(1)")
  endforeach()
  expect_text("${rendered}" "${program} ${VERSION}" "${program}(1)")
  expect_text("${rendered}" "Copyright © " "${program}(1)")

  # The page lists exactly the options of --help. In --help a tag is the part of an
  # indented line that starts with "-" and ends at two blanks; in the page, the line after .TP.
  string(REGEX MATCHALL "\n +-[^\n]*" lines "\n${help_${program}}")
  set(help_tags "")
  foreach(line ${lines})
    string(REGEX REPLACE "^\n +" "" line "${line}")
    string(REGEX REPLACE "  .*" "" line "${line}")
    list(APPEND help_tags "${line}")
  endforeach()
  option_words("${help_tags}" help_words)
  run(source COMMAND gzip -dc "${page}")
  string(REGEX MATCHALL "\n\\.TP\n[^\n]*" items "${source}")
  set(page_tags "")
  foreach(item ${items})
    string(REGEX REPLACE "^\n\\.TP\n" "" item "${item}")
    string(REGEX REPLACE "\\\\f[BIRP]" "" item "${item}")
    string(REPLACE "\\-" "-" item "${item}")
    list(APPEND page_tags "${item}")
  endforeach()
  option_words("${page_tags}" page_words)
  if(NOT help_words OR NOT help_words STREQUAL page_words)
    message(FATAL_ERROR "${program}(1) lists the options\n  ${page_words}\nbut --help lists\n  ${help_words}")
  endif()
endforeach()

# --- lintian -----------------------------------------------------------------------------
run(lintian_report COMMAND lintian --fail-on error --tag-display-limit 0 "${package}")
if(lintian_report MATCHES "(^|\n)E: ")
  message(FATAL_ERROR "lintian found errors:\n${lintian_report}")
endif()
message(STATUS "${package} holds every file, and lintian finds no error:\n${lintian_report}")
