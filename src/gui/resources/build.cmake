# The command icons: SVG drawings compiled into the program.
file(GLOB WAVELORE_ICONS CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/icons/*.svg)
qt_add_resources(wavelore_gui "command_icons" PREFIX "/" BASE ${CMAKE_CURRENT_LIST_DIR} FILES ${WAVELORE_ICONS})
target_link_libraries(wavelore_gui PUBLIC Qt6::Svg)
