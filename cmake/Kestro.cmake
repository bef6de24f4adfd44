# How every library and module is compiled.

option(KESTRO_WERROR "Treat warnings as errors" OFF)
option(KESTRO_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)

set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_CXX_SCAN_FOR_MODULES OFF)
set(CMAKE_CXX_VISIBILITY_PRESET hidden)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
set(CMAKE_EXPORT_COMPILE_COMMANDS ON)
# The time goes into other programs and Python's libraries; higher levels only slow the build.
set(CMAKE_CXX_FLAGS_RELEASE "-O1 -DNDEBUG")

find_program(CCACHE ccache)
if(CCACHE)
  set(CMAKE_CXX_COMPILER_LAUNCHER ${CMAKE_COMMAND} -E env CCACHE_SLOPPINESS=pch_defines,time_macros ${CCACHE})
  add_compile_options($<$<CXX_COMPILER_ID:GNU>:-fpch-preprocess>)
endif()

add_compile_options(-ffunction-sections -fdata-sections)
if(KESTRO_SANITIZE)
  # The instrumentation makes g++ see uninitialised strings in nanobind's argument casters that are not there.
  add_compile_options(-g1 -fno-omit-frame-pointer -fsanitize=address,undefined -fno-sanitize-recover=all
                      -Wno-maybe-uninitialized)
  add_compile_definitions(_GLIBCXX_ASSERTIONS)
  add_link_options(-fsanitize=address,undefined)
endif()

find_package(Python 3.8 REQUIRED COMPONENTS Interpreter Development.Module)
find_package(nanobind CONFIG REQUIRED)
nanobind_build_library(nanobind-static AS_SYSINCLUDE)

function(_kestro_compile target)
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/kestro)
  # Options structs are filled by name, and what is left out keeps its default.
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-missing-field-initializers
                                           $<$<BOOL:${KESTRO_WERROR}>:-Werror>)
  target_link_libraries(${target} PRIVATE nanobind-static)
  set_target_properties(${target} PROPERTIES DEFINE_SYMBOL "")
  if(target STREQUAL "support")
    target_precompile_headers(support PRIVATE ${PROJECT_SOURCE_DIR}/kestro/support/python.hpp)
  else()
    target_precompile_headers(${target} REUSE_FROM support)
  endif()
endfunction()

# A static library of the sources in kestro/<name>/.
function(kestro_library name)
  file(GLOB sources CONFIGURE_DEPENDS kestro/${name}/*.cpp)
  add_library(${name} STATIC ${sources})
  _kestro_compile(${name})
endfunction()

# The extension module kestro.<name>, of the sources in kestro/<name>/.
#   FROM <module>     a second build of that module: only its module.cpp is compiled again
#   USES <library>... static libraries besides `support`
function(kestro_module name)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "" "FROM" "USES")
  set(folder ${name})
  if(ARG_FROM)
    set(folder ${ARG_FROM})
  endif()

  file(GLOB sources CONFIGURE_DEPENDS kestro/${folder}/*.cpp)
  list(FILTER sources EXCLUDE REGEX "/module\\.cpp$")
  if(sources AND NOT ARG_FROM)
    add_library(${name}_topics OBJECT ${sources})
    _kestro_compile(${name}_topics)
  endif()

  add_library(${name} MODULE kestro/${folder}/module.cpp)
  _kestro_compile(${name})
  target_compile_definitions(${name} PRIVATE KESTRO_MODULE_NAME=${name})
  target_link_libraries(${name} PRIVATE $<TARGET_NAME_IF_EXISTS:${folder}_topics> ${ARG_USES} support)

  set(exports ${CMAKE_CURRENT_BINARY_DIR}/${name}.exports)
  file(CONFIGURE OUTPUT ${exports} CONTENT "{ global: PyInit_${name}; local: *; };\n")
  target_link_options(${name} PRIVATE -Wl,--version-script=${exports} -Wl,--gc-sections)
  nanobind_extension(${name})
  install(TARGETS ${name} LIBRARY DESTINATION kestro)
endfunction()

install(FILES host/__init__.py host/command.py host/defaults.env DESTINATION kestro)
install(DIRECTORY host/stubs/ DESTINATION kestro)
