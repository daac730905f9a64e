# Installs into the portable folder's lib/ the shared libraries its programs need that a
# desktop may lack, each under the name the programs ask for; into lib/fallback/ the text
# libraries (FreeType, fontconfig, HarfBuzz) with what they need beyond that, which the
# programs load on first use from the system where it has them and from there only where it
# has none (see src/platform/text_library_loader.h); and into licenses/ the
# copyright file of every Debian package whose code the folder carries (the bundled
# libraries, and the C++ runtime and GLU, which are linked in). Run by the portable build's
# install (install(SCRIPT)); HALVIK_PROGRAMS names the programs at the folder's top,
# HALVIK_SDL_LIBRARY the SDL library to carry, HALVIK_TEXT_LIBRARIES the text libraries,
# HALVIK_STATIC_ARCHIVES the libraries linked
# into the programs (for their licences).
#
# Left to the machine, as on every desktop: the C library and its parts, the GL, EGL and GLX
# driver stack with what it needs itself (libdrm, libgbm, expat, zlib), the X11, xcb and
# Wayland client libraries with xkbcommon, ALSA and PulseAudio. SDL is not linked into the
# programs (sdl_loader.cpp loads it on first use) but carried, with its own dependencies.
set(prefix "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
set(machine_libraries
  "^ld-linux" "^libc\\.so" "^libm\\.so" "^libmvec\\.so" "^libdl\\.so" "^libpthread\\.so"
  "^librt\\.so" "^libresolv\\.so" "^libutil\\.so" "^libanl\\.so"
  "^libGL\\.so" "^libEGL\\.so" "^libGLX\\.so" "^libGLdispatch\\.so" "^libOpenGL\\.so"
  "^libdrm" "^libgbm\\.so" "^libexpat\\.so" "^libz\\.so"
  "^libX" "^libxcb" "^libwayland-" "^libxkbcommon" "^libasound\\.so" "^libpulse")

set(programs)
foreach(name IN LISTS HALVIK_PROGRAMS)
  list(APPEND programs ${prefix}/${name})
endforeach()

# The programs must not need SDL at start-up: a headless run has to work without the
# window system's libraries. Nor the text libraries: the system's copies come first, and glib
# (which HarfBuzz needs) must be the one GTK and the desktop's other libraries agree with.
foreach(program IN LISTS programs)
  file(GET_RUNTIME_DEPENDENCIES EXECUTABLES ${program} RESOLVED_DEPENDENCIES_VAR direct
    PRE_EXCLUDE_REGEXES ".*" PRE_INCLUDE_REGEXES "^libSDL2" "^libfreetype" "^libfontconfig"
    "^libharfbuzz" "^libglib" "^libgobject" "^libgio")
  if(direct)
    message(FATAL_ERROR "${program} needs ${direct} at start-up: give the function it calls "
      "a forwarder in src/platform/sdl_loader.cpp or text_library_loader.cpp")
  endif()
endforeach()

set(sdl ${HALVIK_SDL_LIBRARY})
# Of the X11 libraries SDL needs, only the screen saver extension's is missing from desktops
# (Debian 13's GTK does not pull it in): it is carried.
file(GET_RUNTIME_DEPENDENCIES EXECUTABLES ${programs} LIBRARIES ${sdl}
  RESOLVED_DEPENDENCIES_VAR libraries UNRESOLVED_DEPENDENCIES_VAR unresolved
  PRE_INCLUDE_REGEXES "^libXss\\.so" PRE_EXCLUDE_REGEXES ${machine_libraries}
  DIRECTORIES ${prefix}/lib)
list(APPEND libraries ${sdl})
if(unresolved)
  message(FATAL_ERROR "bundle: these libraries were not found: ${unresolved}")
endif()

# The text libraries and what they need that lib/ does not hold already.
file(GET_RUNTIME_DEPENDENCIES LIBRARIES ${HALVIK_TEXT_LIBRARIES}
  RESOLVED_DEPENDENCIES_VAR text_dependencies UNRESOLVED_DEPENDENCIES_VAR unresolved
  PRE_EXCLUDE_REGEXES ${machine_libraries})
if(unresolved)
  message(FATAL_ERROR "bundle: these libraries were not found: ${unresolved}")
endif()
set(carried_names)
foreach(library IN LISTS libraries)
  get_filename_component(name ${library} NAME)
  list(APPEND carried_names ${name})
endforeach()
set(fallbacks)
foreach(library IN LISTS HALVIK_TEXT_LIBRARIES text_dependencies)
  get_filename_component(name ${library} NAME)
  list(FIND carried_names ${name} carried)
  if(carried EQUAL -1)
    list(APPEND fallbacks ${library})
    list(APPEND carried_names ${name})
  endif()
endforeach()

# The Debian package a file comes from, for its copyright file.
function(owning_package file variable)
  get_filename_component(real ${file} REALPATH)
  execute_process(COMMAND dpkg-query --search ${real} OUTPUT_VARIABLE owner
    RESULT_VARIABLE failed ERROR_QUIET)
  if(failed)
    # Debian's usrmerge: the package may list the file under /lib.
    string(REGEX REPLACE "^/usr" "" unmerged ${real})
    execute_process(COMMAND dpkg-query --search ${unmerged} OUTPUT_VARIABLE owner
      RESULT_VARIABLE failed ERROR_QUIET)
  endif()
  if(failed OR NOT owner MATCHES "^([^:,]+)")
    message(FATAL_ERROR "bundle: no Debian package owns ${real}, so its licence is unknown")
  endif()
  set(${variable} ${CMAKE_MATCH_1} PARENT_SCOPE)
endfunction()

set(packages)
foreach(archive IN LISTS HALVIK_STATIC_ARCHIVES)
  owning_package(${archive} package)
  list(APPEND packages ${package})
endforeach()
file(MAKE_DIRECTORY ${prefix}/lib ${prefix}/lib/fallback ${prefix}/licenses)
foreach(kind lib lib/fallback)
  set(folder ${prefix}/${kind})
  set(carried ${libraries})
  if(kind MATCHES "fallback")
    set(carried ${fallbacks})
  endif()
  foreach(library IN LISTS carried)
    get_filename_component(name ${library} NAME)
    get_filename_component(real ${library} REALPATH)
    # Copied, never linked: archives and read-only media keep no symbolic links reliably.
    file(COPY_FILE ${real} ${folder}/${name} ONLY_IF_DIFFERENT)
    file(CHMOD ${folder}/${name} PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
    owning_package(${library} package)
    list(APPEND packages ${package})
  endforeach()
endforeach()
list(REMOVE_DUPLICATES packages)
foreach(package IN LISTS packages)
  set(copyright /usr/share/doc/${package}/copyright)
  if(NOT EXISTS ${copyright})
    message(FATAL_ERROR "bundle: ${package} has no ${copyright}")
  endif()
  file(COPY_FILE ${copyright} ${prefix}/licenses/${package}.copyright ONLY_IF_DIFFERENT)
endforeach()
list(LENGTH libraries count)
list(LENGTH fallbacks fallback_count)
message(STATUS "Bundled ${count} libraries into ${prefix}/lib, ${fallback_count} into "
  "${prefix}/lib/fallback")
