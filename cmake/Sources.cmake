# mv_sources(<out> <folder>... [EXCLUDE <path-prefix>...])
# Every .cpp and .c below the given folders (relative to the repository root), less the excluded
# paths. A new source file joins its deliverable by being placed in the right folder.
function(mv_sources out)
  cmake_parse_arguments(arg "" "" "EXCLUDE" ${ARGN})
  set(files)
  foreach(dir IN LISTS arg_UNPARSED_ARGUMENTS)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS
      ${PROJECT_SOURCE_DIR}/${dir}/*.cpp ${PROJECT_SOURCE_DIR}/${dir}/*.c)
    list(APPEND files ${found})
  endforeach()
  foreach(prefix IN LISTS arg_EXCLUDE)
    list(FILTER files EXCLUDE REGEX "^${PROJECT_SOURCE_DIR}/${prefix}")
  endforeach()
  set(${out} ${files} PARENT_SCOPE)
endfunction()
