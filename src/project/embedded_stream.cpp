// Placeholder until the content compiler lands.
