// placeholder until the styled text model lands
