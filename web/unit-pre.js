// The unit tests under Node see the real files, as the command line does.
Module.preRun = (Module.preRun || []).concat([() => morvMountHost(FS, ENV)]);
