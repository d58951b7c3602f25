# The installed package: libraries and headers with an exported CMake package (find_package(vkhl7
# CONFIG) gives vkhl7::value, vkhl7::engine, vkhl7::typed, vkhl7::custom and vkhl7::net), a pkg-config file and the shipped
# definition libraries in share/vkhl7/data.
include(CMakePackageConfigHelpers)

set(VK_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/vkhl7)
set(VK_DATA_DIR ${CMAKE_INSTALL_DATADIR}/vkhl7/data)

install(TARGETS vkhl7_value vkhl7_engine ${VK_TYPED_TARGETS} vkhl7_custom vkhl7_net
        EXPORT vkhl7Targets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
        INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/vkhl7)
install(EXPORT vkhl7Targets NAMESPACE vkhl7:: DESTINATION ${VK_CMAKE_DIR} COMPONENT development)

configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/vkhl7Config.cmake.in
                              ${PROJECT_BINARY_DIR}/vkhl7Config.cmake
                              INSTALL_DESTINATION ${VK_CMAKE_DIR} PATH_VARS VK_DATA_DIR)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/vkhl7ConfigVersion.cmake
                                 COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/vkhl7Config.cmake ${PROJECT_BINARY_DIR}/vkhl7ConfigVersion.cmake
        DESTINATION ${VK_CMAKE_DIR} COMPONENT development)

# The file finds the prefix from where it lies, so the installed tree can be moved.
file(RELATIVE_PATH VK_PC_TO_PREFIX /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
configure_file(${CMAKE_CURRENT_LIST_DIR}/vkhl7.pc.in ${PROJECT_BINARY_DIR}/vkhl7.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/vkhl7.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
        COMPONENT development)

install(DIRECTORY ${PROJECT_SOURCE_DIR}/data/ DESTINATION ${VK_DATA_DIR}
        FILES_MATCHING PATTERN "*.VKL")
# The data of the message check (engine/VKHL7ValidateData.h).
install(DIRECTORY ${PROJECT_SOURCE_DIR}/data/validation DESTINATION ${VK_DATA_DIR})
