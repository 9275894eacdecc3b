# Writes cmake/presets/cpus.json, the presets of the CPUs of the table of targets
# (cmake/targets.cmake), which CMake reads before any of the project's code runs, so they are
# a file of their own, committed for a fresh clone. For each CPU, in the table's order: a
# release-CPU build against glibc and, where Debian has musl for it, a static-CPU one, each a
# configure, build, test, package and workflow preset of that name. The same table gives the same
# bytes. With -D check=ON it writes nothing and fails when the file is not what the table gives,
# as CI checks.
#
# usage: cmake [-D check=ON] -P cmake/presets/generate.cmake
cmake_minimum_required(VERSION 3.25)
include("${CMAKE_CURRENT_LIST_DIR}/../targets.cmake")
set(file "${CMAKE_CURRENT_LIST_DIR}/cpus.json")

set(static "")
set(release "")
foreach(row IN LISTS hello_linux_targets)
  string(REGEX MATCH "^[^ ]+" cpu "${row}")
  hello_linux_target("${cpu}")
  if(NOT HELLO_TARGET_MUSL STREQUAL "-")
    list(APPEND static "${cpu}")
  endif()
  list(APPEND release "${cpu}")
endforeach()

# What a static build and a release build differ in: the preset each inherits (the host's static
# preset, musl and all; the hidden linux, which takes the toolchain file), and the packages.
set(static_parent static)
set(release_parent linux)
set(static_generators "[\"TGZ\", \"DEB\"]")
set(release_generators "[\"TGZ\"]")

# presets(OUT TEMPLATE): TEMPLATE for each static-CPU and then each release-CPU preset, one a line,
# with @name@, @cpu@, @build@ (static or release), @parent@ and @generators@ filled in.
function(presets out template)
  set(lines "")
  foreach(build static release)
    set(parent "${${build}_parent}")
    set(generators "${${build}_generators}")
    foreach(cpu IN LISTS ${build})
      set(name "${build}-${cpu}")
      string(CONFIGURE "${template}" line @ONLY)
      list(APPEND lines "    ${line}")
    endforeach()
  endforeach()
  list(JOIN lines ",\n" lines)
  set(${out} "${lines}" PARENT_SCOPE)
endfunction()

presets(configure "{\"name\": \"@name@\", \"displayName\": \"@build@, for @cpu@ (tested under QEMU on a host of another CPU)\", \"inherits\": \"@parent@\", \"cacheVariables\": {\"HELLO_ARCH\": \"@cpu@\"}}")
presets(build "{\"name\": \"@name@\", \"configurePreset\": \"@name@\", \"configuration\": \"Release\"}")
presets(test "{\"name\": \"@name@\", \"inherits\": \"base\", \"configurePreset\": \"@name@\", \"configuration\": \"Release\"}")
presets(package "{\"name\": \"@name@\", \"configurePreset\": \"@name@\", \"configurations\": [\"Release\"], \"generators\": @generators@}")
presets(workflow "{\"name\": \"@name@\", \"steps\": [{\"type\": \"configure\", \"name\": \"@name@\"}, {\"type\": \"build\", \"name\": \"@name@\"}, {\"type\": \"test\", \"name\": \"@name@\"}, {\"type\": \"package\", \"name\": \"@name@\"}]}")

set(json "{
  \"version\": 6,
  \"include\": [\"host.json\"],
  \"configurePresets\": [
    {\"name\": \"linux\", \"hidden\": true, \"inherits\": \"release\", \"toolchainFile\": \"\${sourceDir}/cmake/toolchains/linux.cmake\"},
${configure}
  ],
  \"buildPresets\": [
${build}
  ],
  \"testPresets\": [
${test}
  ],
  \"packagePresets\": [
${package}
  ],
  \"workflowPresets\": [
${workflow}
  ]
}
")

if(check)
  file(READ "${file}" committed)
  if(NOT committed STREQUAL json)
    message(FATAL_ERROR "${file} is not what the table of targets gives: run cmake -P cmake/presets/generate.cmake "
      "and commit the file it writes")
  endif()
  list(LENGTH release count)
  message(STATUS "${file} holds the presets of the table's ${count} CPUs")
else()
  file(WRITE "${file}" "${json}")
endif()
