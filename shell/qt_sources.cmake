# The Qt sources of shell/, built into the Qt library kvx_shell; the folder's other files are
# the shell services the engines call, built into kvx_shell_services.
set(kvx_shell_qt_sources
    about_dlg.cpp
    child_frame.cpp
    cmd_target.cpp
    debug_bars.cpp
    document.cpp
    ide_app.cpp
    idle.cpp
    input_dlg.cpp
    main_frame.cpp
    notify.cpp
    output_window.cpp
    plain_source_view.cpp
    qt_services.cpp
    recent_files.cpp
    run_ide.cpp
    shutdown.cpp
    status_dlgs.cpp
    title_tip.cpp
    version.cpp
    window_list_dlg.cpp
)
