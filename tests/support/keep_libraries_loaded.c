/* Preloaded into every test process of the address-sanitizer build: dlclose does
 * nothing, so a library stays mapped until the process ends. Mesa's driver is
 * unloaded when the window library closes its display; LeakSanitizer, which runs
 * after that, could then neither scan the driver's globals (its live blocks would
 * read as leaks) nor name the module of a real leak. */
int dlclose(void* handle) {
    (void)handle;
    return 0;
}
