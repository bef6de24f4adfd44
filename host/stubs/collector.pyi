from kestro.harvester import COLLECT_INTERVAL as COLLECT_INTERVAL, Harvester as Harvester
