# vk_add_layer(<target> <export name> <folder>): a library of the project with its own public
# include folder. Headers are included as "<folder>/<header>.h": in the build tree through a link
# <build>/include-<folder>/<folder> to the source folder, so that a target sees only the folders
# of the layers it links; installed under include/vkhl7/<folder>.
function(vk_add_layer target export_name folder)
  add_library(${target})
  add_library(vkhl7::${export_name} ALIAS ${target})
  set_target_properties(${target} PROPERTIES EXPORT_NAME ${export_name})
  target_compile_features(${target} PUBLIC cxx_std_20)
  set(include_root ${PROJECT_BINARY_DIR}/include-${folder})
  file(MAKE_DIRECTORY ${include_root})
  if(NOT EXISTS ${include_root}/${folder})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${folder} ${include_root}/${folder} SYMBOLIC)
  endif()
  target_include_directories(${target} PUBLIC $<BUILD_INTERFACE:${include_root}>
                                              $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}/vkhl7>)
  target_link_libraries(${target} PRIVATE $<BUILD_INTERFACE:vk_warnings>)
  if(VK_INSTALL)
    install(DIRECTORY ${PROJECT_SOURCE_DIR}/${folder}/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/vkhl7/${folder}
            COMPONENT development FILES_MATCHING PATTERN "*.h" ${ARGN})
  endif()
endfunction()
