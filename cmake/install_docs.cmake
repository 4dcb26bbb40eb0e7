# Run at install time (cmake --install, or cpack staging the package): the
# manual pages get the documentation folder of this install written in and
# are installed compressed, as is the package changelog; the copyright file
# goes beside them. CMAKE_INSTALL_PREFIX is the prefix of this install, so
# `--prefix ~/.local` and the package's /usr each name their own folders.
# Set by the caller: QARN_SOURCE_DIR, QARN_STAGE (a scratch folder of the
# build), QARN_MAN_PAGES (paths under the source folder),
# QARN_INSTALL_DOCDIR, QARN_INSTALL_MANDIR (GNUInstallDirs values),
# QARN_GZIP, PROJECT_VERSION.

function(qarn_full_path var dir)
  if(IS_ABSOLUTE "${dir}")
    set(${var} "${dir}" PARENT_SCOPE)
  else()
    set(${var} "${CMAKE_INSTALL_PREFIX}/${dir}" PARENT_SCOPE)
  endif()
endfunction()

# Writes source (configured with @ONLY) into the stage, gzips it there and
# installs the .gz file into destination.
function(qarn_install_gzipped source name destination)
  configure_file("${source}" "${QARN_STAGE}/${name}" @ONLY)
  execute_process(COMMAND "${QARN_GZIP}" -9nf "${QARN_STAGE}/${name}" RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "gzip failed on ${QARN_STAGE}/${name}")
  endif()
  file(INSTALL "${QARN_STAGE}/${name}.gz" DESTINATION "${destination}")
endfunction()

# Installs may run side by side (a prefix and a package from one build):
# each stages its files in a folder of its own, removed at the end.
string(MD5 destination "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
set(QARN_STAGE "${QARN_STAGE}/${destination}")
qarn_full_path(QARN_DOCDIR "${QARN_INSTALL_DOCDIR}")
qarn_full_path(mandir "${QARN_INSTALL_MANDIR}")
file(MAKE_DIRECTORY "${QARN_STAGE}")
foreach(page ${QARN_MAN_PAGES})
  get_filename_component(name "${page}" NAME)
  qarn_install_gzipped("${QARN_SOURCE_DIR}/${page}" "${name}" "${mandir}/man1")
endforeach()
qarn_install_gzipped("${QARN_SOURCE_DIR}/packaging/changelog.in" changelog "${QARN_DOCDIR}")
file(INSTALL "${QARN_SOURCE_DIR}/packaging/copyright" DESTINATION "${QARN_DOCDIR}")
file(REMOVE_RECURSE "${QARN_STAGE}")
