// GTK, GDK and the libraries under them are not built with the sanitizers: they keep
// process-lifetime allocations (type system, display connection, the menu server) and hand
// memory between their threads under locks the sanitizers cannot see.
extern "C" {

__attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
  return "leak:libgtk-3.so\n"
         "leak:libgdk-3.so\n"
         "leak:libgdk_pixbuf-2.0.so\n"
         "leak:libpango-1.0.so\n"
         "leak:libpangocairo-1.0.so\n"
         "leak:libpangoft2-1.0.so\n"
         "leak:libfontconfig.so\n"
         "leak:libcairo.so\n"
         "leak:libdbusmenu-glib.so\n"
         "leak:libdbusmenu-gtk3.so\n"
         "leak:libayatana-appindicator3.so\n"
         "leak:libayatana-ido3-0.4.so\n"
         "leak:libX11.so\n"
         "leak:libatk-1.0.so\n"
         "leak:libatk-bridge-2.0.so\n";
}

__attribute__((visibility("default"), used)) const char* __tsan_default_suppressions() {
  return "called_from_lib:libgtk-3.so\n"
         "called_from_lib:libgdk-3.so\n"
         "called_from_lib:libdbusmenu-glib.so\n"
         "called_from_lib:libdbusmenu-gtk3.so\n"
         "called_from_lib:libayatana-appindicator3.so\n"
         "race:libgtk-3.so\n"
         "race:libgdk-3.so\n"
         "race:libdbusmenu-glib.so\n"
         "race:libdbusmenu-gtk3.so\n"
         "race:libayatana-appindicator3.so\n"
         "race:libpango-1.0.so\n"
         "race:libfontconfig.so\n"
         "race:libcairo.so\n"
         "race:libglib-2.0.so\n"
         "race:libgobject-2.0.so\n"
         "race:libgio-2.0.so\n"
         // GLib's reader-writer locks and the type system's locks, whose state and order the
         // sanitizer cannot follow through uninstrumented code.
         "mutex:libglib-2.0.so\n"
         "mutex:libgobject-2.0.so\n"
         "deadlock:libglib-2.0.so\n"
         "deadlock:libgobject-2.0.so\n"
         "deadlock:libgtk-3.so\n"
         "deadlock:libgdk-3.so\n";
}

}  // extern "C"
