from kestro.hostprobe import ContainerManager as ContainerManager, StorageAnalyzer as StorageAnalyzer
