// placeholder until the error value lands
