# Writes engine/VKHL7EventMaps.cpp, the trigger-event maps of data/events/<version>.tsv as C++
# tables. Run from anywhere, with CMake alone:
#   cmake -P tools/generate-event-maps.cmake
# -DEVENTS_DIR=<folder> and -DOUTPUT=<file> read and write elsewhere (the test that checks the
# committed file writes into a temporary folder). With -DCHECK=ON it writes nothing and fails
# when OUTPUT differs from what it would write (the EventMaps.UpToDate test); the
# event-maps-regenerate target runs it without.
#
# Each .tsv holds "#" comment lines and MESSAGECODE_TRIGGER<TAB>STRUCTURE lines. The output has
# one table per version, versions in numeric order; a table's events are upper-cased and sorted
# by byte value, so that lookups can search them by halves. Malformed lines and an event listed
# twice stop the script with an error. The output depends only on the .tsv files; its tables are
# kept out of clang-format's reach, one entry a line.
cmake_minimum_required(VERSION 3.25)

get_filename_component(root "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
if(NOT DEFINED EVENTS_DIR)
  set(EVENTS_DIR "${root}/data/events")
endif()
if(NOT DEFINED OUTPUT)
  set(OUTPUT "${root}/engine/VKHL7EventMaps.cpp")
endif()

file(GLOB files RELATIVE "${EVENTS_DIR}" "${EVENTS_DIR}/*.tsv")
set(versions)
foreach(name IN LISTS files)
  string(REGEX REPLACE "\\.tsv$" "" version "${name}")
  if(NOT version MATCHES "^[0-9]+(\\.[0-9]+)*$")
    message(FATAL_ERROR "${EVENTS_DIR}/${name}: not named <version>.tsv")
  endif()
  list(APPEND versions "${version}")
endforeach()
if(NOT versions)
  message(FATAL_ERROR "no <version>.tsv in ${EVENTS_DIR}")
endif()
list(SORT versions COMPARE NATURAL)

set(tables "")
set(index "")
foreach(version IN LISTS versions)
  file(STRINGS "${EVENTS_DIR}/${version}.tsv" lines)
  set(entries)
  set(events)
  foreach(line IN LISTS lines)
    if(line STREQUAL "" OR line MATCHES "^#")
      continue()
    endif()
    if(NOT line MATCHES "^([A-Za-z0-9_]+)\t([A-Za-z0-9_]+)$")
      message(FATAL_ERROR "${version}.tsv: not EVENT<TAB>STRUCTURE: \"${line}\"")
    endif()
    string(TOUPPER "${CMAKE_MATCH_1}" event)
    set(structure "${CMAKE_MATCH_2}")
    if(event IN_LIST events)
      message(FATAL_ERROR "${version}.tsv: ${event} is listed twice")
    endif()
    list(APPEND events "${event}")
    list(APPEND entries "${event}\t${structure}")
  endforeach()
  list(SORT entries)
  string(REPLACE "." "" code "${version}")
  if(entries)
    string(APPEND tables "constexpr TVKHL7EventMapEntry k${code}[] = {\n")
    foreach(entry IN LISTS entries)
      string(REPLACE "\t" "\", \"" entry "${entry}")
      string(APPEND tables "    {\"${entry}\"},\n")
    endforeach()
    string(APPEND tables "};\n\n")
    string(APPEND index "    {\"${version}\", k${code}},\n")
  else()
    string(APPEND index "    {\"${version}\", {}},\n")
  endif()
endforeach()

set(text "\
// Generated from data/events/*.tsv by: cmake -P tools/generate-event-maps.cmake (do not edit).
// The maps' source and licence are in data/README.md.
#include \"engine/VKHL7EventMaps.h\"

// One entry a line, as written, so that a change of a map shows as a change of its lines.
// clang-format off
namespace vk {
namespace {

${tables}} // namespace

std::span<const TVKHL7EventMap> EventMaps() {
  static constexpr TVKHL7EventMap kMaps[] = {
${index}  };
  return kMaps;
}

} // namespace vk
// clang-format on
")
# Written only when it changes, so that an up-to-date file does not make the engine build again.
set(existing "")
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" existing)
endif()
if(CHECK AND NOT existing STREQUAL text)
  message(FATAL_ERROR "${OUTPUT} differs from what ${EVENTS_DIR} gives; build the "
                      "event-maps-regenerate target")
elseif(NOT existing STREQUAL text)
  file(WRITE "${OUTPUT}" "${text}")
endif()
