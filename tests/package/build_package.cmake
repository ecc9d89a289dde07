# Builds the Debian package the one way it is made, `dpkg-buildpackage -us
# -uc -b`, in a copy of the checkout (the build writes beside the source
# folder and into it: obj-*, debian/quillon), and the source package with
# `dpkg-source -b`, so that lintian checks both.
# cmake -DSOURCE=checkout -DWORK=folder -DJOBS=n -P build_package.cmake
# Leaves WORK/quillon (the copy), WORK/quillon_*.deb, WORK/*.changes and
# WORK/quillon_*.dsc.
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/quillon")
# The checkout without its builds, its history and what a package build
# leaves in it.
file(GLOB entries RELATIVE "${SOURCE}" "${SOURCE}/*" "${SOURCE}/.*")
foreach(entry ${entries})
  if(entry MATCHES "^(build|\\.git|obj-.*|\\.|\\.\\.)$")
    continue()
  endif()
  if(IS_DIRECTORY "${SOURCE}/${entry}")
    file(COPY "${SOURCE}/${entry}" DESTINATION "${WORK}/quillon"
         REGEX "/debian/(quillon|quillon-dbgsym|\\.debhelper|tmp|files|debhelper-build-stamp)$" EXCLUDE
         REGEX "/debian/.*\\.substvars$" EXCLUDE)
  else()
    file(COPY "${SOURCE}/${entry}" DESTINATION "${WORK}/quillon")
  endif()
endforeach()

function(run folder)
  execute_process(COMMAND ${ARGN} WORKING_DIRECTORY "${folder}" RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${ARGN} failed: ${result}")
  endif()
endfunction()

# nocheck: the package's build then builds only what it installs (a few
# minutes). The tests it would run at build time are the checkout's own,
# which the test run that holds this one runs already.
set(ENV{DEB_BUILD_OPTIONS} "parallel=${JOBS} nocheck")
# The source package first, while the copy holds nothing but the source.
run("${WORK}" dpkg-source -b quillon)
run("${WORK}/quillon" dpkg-buildpackage -us -uc -b)
