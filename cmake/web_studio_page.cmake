# Writes one studio page from web/studio.html.in: its title, the scene it starts at, and the
# link to the other studio. Run as
# `cmake -DINPUT=… -DOUTPUT=… -DTITLE=… -DSCENE=… -DOTHER=… -DOTHER_TITLE=… -P web_studio_page.cmake`.
configure_file("${INPUT}" "${OUTPUT}" @ONLY)
