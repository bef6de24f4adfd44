import os

import pytest
import requests
import yaml

from rig import files, settings
from rig.web import Service

ENGINE = "/usr/local/etc/vod/engine.yml"
IMAGES = "/var/www/images"


def title(name, banner=False, poster=False, thumbnail=False):
    return {"name": name, "have_banner": banner, "have_poster": poster, "have_thumbnail": thumbnail}


def add_images(*names, content="image"):
    for name in names:
        files.write(f"{IMAGES}/{name}", content)


def make_probe(module):
    return module.VodsMissingImages(vod_client=module.VodClientAPI(env=module.Env()))


@pytest.fixture
def api(configured):
    files.write(ENGINE, "origin: 10.0.0.1\nmode: vod\n")
    return Service("http://vod-api.example.org:5124")


@pytest.fixture
def probe(kestro, api):
    return make_probe(kestro.reelprobe)


def test_titles_with_absent_or_empty_images_are_missing(probe, api):
    complete = [title("a_b", 1, "yes", True), title("two  blanks -> é", True), title("none"), title("link", True)]
    add_images("a_b_banner.jpg", "a_b_poster.jpg", "a_b_thumbnail.png", "two  blanks -> é_banner.jpg")
    add_images("logo.png", "bad\udcff_banner.jpg", "png_banner.png", "upper_banner.JPG", "twice_banner.jpg")
    add_images("empty_banner.jpg", content="")
    os.symlink("/nowhere", f"{IMAGES}/link_banner.jpg")
    os.symlink(IMAGES, "/srv/images")
    api.route("GET", "/info/minimal", json=complete)
    assert probe.get_missing(from_dir="/srv/images") == {"message": "Todos os VODs possuem as imagens necessárias"}
    headers = api.requests[0].headers
    assert (headers["uuid"], headers["hostname"]) == (settings.NODE_UUID, "node-test")

    lacking = [title(name, True) for name in ("png", "upper", "empty", "absent", "absent", "twice")]
    api.route("GET", "/info/minimal", json=[*complete, *lacking, title("twice", poster=True)])
    assert probe.get_missing(IMAGES) == {"missing": ["png", "upper", "empty", "absent", "twice"]}


def test_the_steps_of_the_comparison(probe, api):
    api.route("GET", "/info/minimal", json=[title("b", poster=True), title("a"), title("b", True, thumbnail=True)])
    required = probe.recognize_required_images()
    assert list(required.items()) == [("b", ["poster.jpg", "banner.jpg", "thumbnail.png"]), ("a", [])]
    add_images("x_y_poster.jpg", "x_y_banner.jpg", ".x_hidden.jpg", "logo.png")
    add_images("z_banner.jpg", content="")
    listing = probe.process_ls_output(from_dir=IMAGES)
    sizes = {"logo.png": 5, "x_y_banner.jpg": 5, "x_y_poster.jpg": 5, "z_banner.jpg": 0}
    assert listing == [{"name": name, "size": size} for name, size in sizes.items()]
    assert probe._is_image(file=listing[-1]) and probe._is_empty(file=listing[-1])
    assert probe.recognize_local_images(from_dir=IMAGES) == {"x_y": ["banner.jpg", "poster.jpg"]}


def test_a_large_directory_is_read_to_its_end(probe):
    add_images(*(f"{number}_banner.jpg" for number in range(9000)), content="")
    assert len(probe.process_ls_output(IMAGES)) == 9000


def test_without_the_directory_every_image_is_missing(probe, api, caplog):
    api.route("GET", "/info/minimal", json=[title("a", True)])
    assert probe.get_missing(IMAGES) == {"missing": ["a"]}
    assert IMAGES in caplog.text


def test_a_bad_answer_is_an_error_and_not_a_complete_catalogue(probe, api, caplog):
    for answer, error in [
        ({"body": "<html>"}, ValueError),
        ({"body": "{}"}, TypeError),
        ({"json": [None]}, TypeError),
        ({"json": [{"name": "a"}]}, KeyError),
        ({"status": 503, "body": "[]"}, requests.HTTPError),
    ]:
        api.route("GET", "/info/minimal", **answer)
        with pytest.raises(error):
            probe.get_missing(IMAGES)
    (line,) = caplog.messages
    assert "VodClientAPI.minimal" in line and "503" in line


def test_the_missing_setting_stops_only_the_request(kestro, api):
    settings.write(VOD_API_HOST=None)
    probe = make_probe(kestro.reelprobe)
    with pytest.raises(RuntimeError, match="KESTRO_VOD_API_HOST"):
        probe.get_missing(IMAGES)


def test_records_compare_and_print_by_their_fields(kestro, probe):
    files.write(ENGINE, "origin: 10.0.0.1\n")
    assert make_probe(kestro.reelprobe) == probe != probe.vod_client
    files.write("/etc/kestro/node.uuid", "  other \nsecond line\n")
    other = make_probe(kestro.reelprobe)
    assert other != probe
    assert repr(other.vod_client) == (
        "VodClientAPI(env=Env(origin_host='10.0.0.1', vod_host='localhost', hostname='node-test', uuid='other', "
        "vod_api='vod-api.example.org:5124'))"
    )


def test_a_bad_engine_configuration_makes_no_env(kestro, configured):
    for content, error in [(None, FileNotFoundError), ("", TypeError), ("a: 1", KeyError), ("[", yaml.YAMLError)]:
        if content is not None:
            files.write(ENGINE, content)
        with pytest.raises(error):
            kestro.reelprobe.Env()
