// placeholder until the tracing library lands
