# Run by cpack on the Debian package's staged tree before it is packed
# (CPACK_PRE_BUILD_SCRIPTS): what Debian's policy asks beyond the plain install. Binaries
# stripped as dh_strip does; man pages compressed; the fonts made links into the font
# packages the package depends on (Debian ships each font once), their copyright files left
# to those packages; a changelog.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()
set(root ${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX})
if(NOT EXISTS ${root}/bin/halvik)
  message(FATAL_ERROR "debian_tree: no staged player under ${root}")
endif()

# Stripped as Debian's own packages are: cpack removes the symbols, this also the compiler's
# notes.
file(GLOB helpers ${root}/lib/halvik/halvik-*)
foreach(program ${root}/bin/halvik ${root}/bin/halvik-tool ${helpers})
  execute_process(COMMAND strip --remove-section=.comment --remove-section=.note ${program}
    RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "debian_tree: strip ${program} failed")
  endif()
endforeach()

file(GLOB pages ${root}/share/man/man1/*.1)
foreach(page IN LISTS pages)
  execute_process(COMMAND gzip -9n ${page} RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "debian_tree: gzip ${page} failed")
  endif()
endforeach()

foreach(font IN LISTS HALVIK_FONTS)
  get_filename_component(name ${font} NAME)
  set(staged ${root}/share/halvik/fonts/${name})
  if(EXISTS ${staged})
    file(REMOVE ${staged})
    # Relative, as Debian wants links within /usr: the package may be unpacked elsewhere.
    file(RELATIVE_PATH target ${CPACK_PACKAGING_INSTALL_PREFIX}/share/halvik/fonts
      ${HALVIK_FONT_DIR}/${font})
    file(CREATE_LINK ${target} ${staged} SYMBOLIC)
  endif()
endforeach()
file(GLOB font_licences ${root}/share/doc/halvik/fonts-*.copyright)
if(font_licences)
  file(REMOVE ${font_licences})
endif()

# The changelog of a native package: this release, dated by its commit.
execute_process(COMMAND git -C ${HALVIK_SOURCE_DIR} log -1 --format=%cD
  OUTPUT_VARIABLE date OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE failed)
if(failed OR date STREQUAL "")
  string(TIMESTAMP date "%a, %d %b %Y %H:%M:%S +0000" UTC)
endif()
set(changelog ${CPACK_TEMPORARY_DIRECTORY}/changelog)
file(WRITE ${changelog} "halvik (${CPACK_PACKAGE_VERSION}) unstable; urgency=medium

  * Release ${CPACK_PACKAGE_VERSION}.

 -- ${CPACK_DEBIAN_PACKAGE_MAINTAINER}  ${date}
")
execute_process(COMMAND gzip -9nc ${changelog}
  OUTPUT_FILE ${root}/share/doc/halvik/changelog.gz RESULT_VARIABLE failed)
file(REMOVE ${changelog})
if(failed)
  message(FATAL_ERROR "debian_tree: gzip of the changelog failed")
endif()
