#!/usr/bin/env python3
"""Quillbay's benchmarks, side by side with nginx and python3 -m http.server.

Run through bench/run (which checks the tools, builds the program when it is
missing and cleans up whatever a crashed run left behind). Everything goes to
127.0.0.1; every server started here is stopped again, also on failure or on
Ctrl+C; the data (up to 100,000 files and one large file) lives in one
temporary folder that is removed at the end.

Standard library only.
"""
from __future__ import annotations

import argparse
import datetime
import json
import os
import platform
import pwd
import shutil
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse
from pathlib import Path

REPO = Path(__file__).resolve().parent.parent
MIB = 1024 * 1024
GIB = 1024 * MIB

# Limits that keep every run bounded whatever happens.
START_TIMEOUT = 15.0       # a server must be up within this
STOP_TIMEOUT = 15.0        # and gone within this after its stop signal
SOCKET_TIMEOUT = 120.0     # one socket operation of a client
DEFAULT_BUDGET = 540       # the whole run, in seconds


class BenchError(RuntimeError):
    pass


def log(message: str) -> None:
    stamp = time.strftime("%H:%M:%S")
    print(f"[{stamp}] {message}", file=sys.stderr, flush=True)


# ---------------------------------------------------------------- processes


def proc_status(pid: int) -> dict[str, int]:
    """The kB figures (and thread count) of /proc/PID/status."""
    values: dict[str, int] = {}
    with open(f"/proc/{pid}/status", encoding="ascii", errors="replace") as status:
        for line in status:
            key, _, rest = line.partition(":")
            fields = rest.split()
            if key in ("VmHWM", "VmRSS", "RssAnon", "RssFile", "RssShmem", "Threads") and fields:
                values[key] = int(fields[0])
    return values


def children_of(pid: int) -> list[int]:
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat", encoding="ascii", errors="replace") as stat:
                text = stat.read()
        except OSError:
            continue
        # The command may hold spaces and parentheses: the state and the
        # parent come after the last ')'.
        fields = text[text.rfind(")") + 2:].split()
        if len(fields) > 1 and int(fields[1]) == pid:
            found.append(int(entry))
    return sorted(found)


def process_alive(pid: int) -> bool:
    try:
        with open(f"/proc/{pid}/stat", encoding="ascii", errors="replace") as stat:
            text = stat.read()
        return text[text.rfind(")") + 2:].split()[0] != "Z"
    except OSError:
        return False


class Registry:
    """Every process this run starts, so that all of them are stopped at the
    end, and a file listing them for bench/run's trap should this Python
    process itself be killed."""

    def __init__(self, pid_file: Path | None):
        self.servers: list["Server"] = []
        self.pid_file = pid_file
        self.lock = threading.Lock()

    def add(self, server: "Server") -> None:
        with self.lock:
            self.servers.append(server)
        self.write()

    def write(self) -> None:
        if not self.pid_file:
            return
        lines = []
        with self.lock:
            for server in self.servers:
                for pid in server.all_pids():
                    try:
                        comm = Path(f"/proc/{pid}/comm").read_text().strip()
                    except OSError:
                        continue
                    lines.append(f"{pid} {comm}\n")
        tmp = self.pid_file.with_suffix(".tmp")
        tmp.write_text("".join(lines))
        tmp.replace(self.pid_file)

    def stop_all(self) -> None:
        with self.lock:
            servers = list(self.servers)
        for server in servers:
            try:
                server.kill()
            except Exception as error:  # keep stopping the others
                log(f"stopping {server.name}: {error}")
        self.write()


REGISTRY: Registry


def free_port() -> int:
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def wait_for_port(port: int, process: subprocess.Popen, timeout: float) -> None:
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if process.poll() is not None:
            raise BenchError(f"server exited with status {process.returncode} before listening")
        try:
            with socket.create_connection(("127.0.0.1", port), timeout=1):
                return
        except OSError:
            time.sleep(0.05)
    raise BenchError(f"nothing listens on port {port} after {timeout:.0f} s")


class Server:
    name = "server"

    def __init__(self, root: Path, port: int | None = None):
        self.root = root
        self.port = port or free_port()
        self.process: subprocess.Popen | None = None

    # The processes whose memory counts, and every process to stop.
    def memory_pids(self) -> list[int]:
        return [self.process.pid] if self.process else []

    def all_pids(self) -> list[int]:
        return self.memory_pids()

    def peak_rss_kib(self) -> int:
        return max(proc_status(pid)["VmHWM"] for pid in self.memory_pids())

    def rss_kib(self) -> int:
        return sum(proc_status(pid)["VmRSS"] for pid in self.memory_pids())

    # The signals tried in turn, each given STOP_TIMEOUT, before SIGKILL.
    STOP_SIGNALS = (signal.SIGTERM,)

    def kill(self) -> None:
        """Stops the process by its id; idempotent."""
        if not self.process or self.process.poll() is not None:
            return
        for number in self.STOP_SIGNALS:
            self.process.send_signal(number)
            try:
                self.process.wait(timeout=STOP_TIMEOUT)
                return
            except subprocess.TimeoutExpired:
                pass
        self.process.kill()
        self.process.wait(timeout=STOP_TIMEOUT)

    def __enter__(self):
        self.start()
        return self

    def __exit__(self, *exc):
        self.kill()


class Quillbay(Server):
    name = "quillbay"

    def __init__(self, binary: Path, root: Path, port: int | None = None):
        super().__init__(root, port)
        self.binary = binary
        self.lines: list[tuple[float, str]] = []
        self.changed = threading.Condition()
        self.reader: threading.Thread | None = None
        self.stderr_path = Path(tempfile.mkstemp(prefix="quillbay-stderr-", dir=str(WORK))[1])

    def start(self) -> None:
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
        with open(self.stderr_path, "wb") as stderr:
            self.process = subprocess.Popen(
                [str(self.binary), "-p", str(self.port), str(self.root)],
                stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=stderr, env=env,
                start_new_session=True)
        REGISTRY.add(self)
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()
        # The access addresses follow "运行中": wait for their heading, so
        # the start-up is over when memory is read.
        self.wait_for_line("🌐", START_TIMEOUT)

    def _read(self) -> None:
        assert self.process and self.process.stdout
        for raw in self.process.stdout:
            stamp = time.monotonic()
            with self.changed:
                self.lines.append((stamp, raw.decode("utf-8", "replace").rstrip("\n")))
                self.changed.notify_all()
        with self.changed:
            self.changed.notify_all()

    def wait_for_line(self, prefix: str, timeout: float, after: float = 0.0) -> float:
        deadline = time.monotonic() + timeout
        with self.changed:
            while True:
                for stamp, line in self.lines:
                    if stamp >= after and line.startswith(prefix):
                        return stamp
                if self.process.poll() is not None and not (self.reader and self.reader.is_alive()):
                    raise BenchError(f"quillbay exited ({self.process.returncode}) without printing {prefix!r}: "
                                     f"{self.stderr_path.read_text(errors='replace')[-500:]}")
                left = deadline - time.monotonic()
                if left <= 0:
                    raise BenchError(f"quillbay did not print {prefix!r} within {timeout:.0f} s")
                self.changed.wait(min(left, 0.2))

    def stop_timed(self) -> dict:
        """SIGINT (the stop sequence); times to "已停止" and to the exit."""
        signalled = time.monotonic()
        os.kill(self.process.pid, signal.SIGINT)
        status = self.process.wait(timeout=STOP_TIMEOUT)
        exited = time.monotonic()
        if self.reader:
            self.reader.join(timeout=5)
        stopped = self.wait_for_line("已停止", 1, after=signalled)
        return {"to_stopped_ms": (stopped - signalled) * 1000, "to_exit_ms": (exited - signalled) * 1000,
                "status": status}

    STOP_SIGNALS = (signal.SIGINT,)  # its own stop sequence first

    def listing_path(self) -> str:
        return "/dir?path=" + urllib.parse.quote(str(self.root), safe="")

    def download_path(self, name: str) -> str:
        return "/download?file=" + urllib.parse.quote(name, safe="")


class PythonHttp(Server):
    name = "python http.server"

    def start(self) -> None:
        self.process = subprocess.Popen(
            [sys.executable, "-m", "http.server", str(self.port), "--bind", "127.0.0.1", "--directory",
             str(self.root)],
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
            start_new_session=True)
        REGISTRY.add(self)
        wait_for_port(self.port, self.process, START_TIMEOUT)

    def listing_path(self) -> str:
        return "/"

    def download_path(self, name: str) -> str:
        return "/" + urllib.parse.quote(name)


NGINX_CONF = """\
# Written by Quillbay's bench/bench.py; private to one benchmark run.
{load_module}
{user}
worker_processes {workers};
daemon off;
master_process on;
pid {prefix}/nginx.pid;
error_log {prefix}/error.log warn;
events {{ worker_connections 1024; }}
http {{
    access_log off;
    default_type application/octet-stream;
    sendfile on;
    tcp_nopush on;
    client_body_temp_path {body_temp};
    proxy_temp_path {prefix}/proxy;
    fastcgi_temp_path {prefix}/fastcgi;
    uwsgi_temp_path {prefix}/uwsgi;
    scgi_temp_path {prefix}/scgi;
    server {{
        listen 127.0.0.1:{port};
        root {root};
        location / {{
            autoindex on;
        }}
        location /dav/ {{
            alias {dav_root}/;
            dav_methods PUT DELETE;
            create_full_put_path on;
            client_max_body_size 0;
        }}
    }}
}}
"""


class Nginx(Server):
    name = "nginx"

    def __init__(self, root: Path, dav_root: Path | None = None, workers: str = "auto"):
        super().__init__(root)
        self.prefix = Path(tempfile.mkdtemp(prefix="nginx-", dir=str(WORK)))
        self.dav_root = dav_root or self.prefix / "dav"
        self.dav_root.mkdir(parents=True, exist_ok=True)
        self.workers = workers
        self.worker_pids: list[int] = []

    def start(self) -> None:
        module = Path("/usr/lib/nginx/modules/ngx_http_dav_ext_module.so")
        # The upload's temporary file sits on the file system of its target,
        # so that the PUT ends in a rename, not a copy.
        body_temp = self.dav_root.parent / f".nginx-body-{self.port}"
        body_temp.mkdir(exist_ok=True)
        conf = self.prefix / "nginx.conf"
        conf.write_text(NGINX_CONF.format(
            load_module=f"load_module {module};" if module.exists() else "",
            # As root, the workers would switch to "nobody", who may not
            # read the private temporary folders.
            user=f"user {pwd.getpwuid(os.geteuid()).pw_name};" if os.geteuid() == 0 else "",
            workers=self.workers, prefix=self.prefix, port=self.port, root=self.root,
            dav_root=self.dav_root, body_temp=body_temp))
        self.body_temp = body_temp
        self.process = subprocess.Popen(
            ["nginx", "-p", f"{self.prefix}/", "-c", str(conf), "-e", f"{self.prefix}/error.log"],
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=open(self.prefix / "stderr.log", "wb"),
            start_new_session=True)
        REGISTRY.add(self)
        wait_for_port(self.port, self.process, START_TIMEOUT)
        deadline = time.monotonic() + START_TIMEOUT
        while not self.worker_pids and time.monotonic() < deadline:
            self.worker_pids = children_of(self.process.pid)
            time.sleep(0.02)
        REGISTRY.write()

    def memory_pids(self) -> list[int]:
        # A worker answers; its peak is the one that counts.
        return self.worker_pids or super().memory_pids()

    def all_pids(self) -> list[int]:
        return ([self.process.pid] if self.process else []) + self.worker_pids

    def rss_kib(self) -> int:
        return sum(proc_status(pid)["VmRSS"] for pid in self.all_pids())

    STOP_SIGNALS = (signal.SIGQUIT, signal.SIGTERM)  # SIGQUIT: workers finish, then all exit

    def kill(self) -> None:
        super().kill()
        # Workers whose master vanished: by id only.
        for pid in self.worker_pids:
            if process_alive(pid):
                try:
                    if Path(f"/proc/{pid}/comm").read_text().strip() == "nginx":
                        os.kill(pid, signal.SIGKILL)
                except OSError:
                    pass
        shutil.rmtree(getattr(self, "body_temp", self.prefix / "none"), ignore_errors=True)

    def listing_path(self) -> str:
        return "/"

    def download_path(self, name: str) -> str:
        return "/" + urllib.parse.quote(name)


# ------------------------------------------------------------------ clients


def connect(port: int) -> socket.socket:
    client = socket.create_connection(("127.0.0.1", port), timeout=SOCKET_TIMEOUT)
    client.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    return client


def split_response(head_bytes: bytes) -> tuple[int, int]:
    """Status code and where the body begins."""
    end = head_bytes.find(b"\r\n\r\n")
    if end < 0:
        raise BenchError(f"no response head in {head_bytes[:200]!r}")
    status_line = head_bytes[: head_bytes.find(b"\r\n")].decode("latin-1")
    parts = status_line.split()
    if len(parts) < 2 or not parts[1].isdigit():
        raise BenchError(f"bad status line {status_line!r}")
    return int(parts[1]), end + 4


def request(port: int, head: str, keep_body: bool = False, buffer_size: int = MIB) -> dict:
    """Sends a request without body and reads the response to the
    connection's end. Times from before the connect to the last byte."""
    buffer = bytearray(buffer_size)
    view = memoryview(buffer)
    started = time.perf_counter()
    with connect(port) as client:
        client.sendall(head.encode("utf-8"))
        first = b""
        total = 0
        kept = bytearray()
        first_byte = None
        while True:
            got = client.recv_into(view)
            if got == 0:
                break
            if first_byte is None:
                first_byte = time.perf_counter()
            if len(first) < 65536:
                first += bytes(view[: min(got, 65536)])
            if keep_body:
                kept += view[:got]
            total += got
        finished = time.perf_counter()
    status, body_at = split_response(first)
    return {"status": status, "body_bytes": total - body_at, "seconds": finished - started,
            "first_byte_seconds": (first_byte or finished) - started,
            "body": bytes(kept[body_at:]) if keep_body else None}


def get(port: int, path: str, keep_body: bool = False) -> dict:
    return request(port, f"GET {path} HTTP/1.0\r\nHost: 127.0.0.1:{port}\r\nUser-Agent: quillbay-bench\r\n\r\n",
                   keep_body=keep_body)


def send_with_body(port: int, head: bytes, prefix: bytes, file_path: Path, suffix: bytes) -> dict:
    """Head, body prefix, the file through sendfile(2), body suffix; then the
    response to the connection's end."""
    started = time.perf_counter()
    with connect(port) as client, open(file_path, "rb") as source:
        client.sendall(head + prefix)
        client.sendfile(source)
        if suffix:
            client.sendall(suffix)
        sent = time.perf_counter()
        response = b""
        while True:
            chunk = client.recv(65536)
            if not chunk:
                break
            response += chunk
        finished = time.perf_counter()
    status, body_at = split_response(response)
    return {"status": status, "seconds": finished - started, "send_seconds": sent - started,
            "body": response[body_at:].decode("utf-8", "replace")}


def upload_multipart(port: int, folder: Path, file_path: Path, name: str) -> dict:
    boundary = "----QuillbayBench7MA4YWxkTrZu0gW"
    prefix = (f"--{boundary}\r\nContent-Disposition: form-data; name=\"file\"; filename=\"{name}\"\r\n"
              f"Content-Type: application/octet-stream\r\n\r\n").encode("utf-8")
    suffix = f"\r\n--{boundary}--\r\n".encode("ascii")
    length = len(prefix) + file_path.stat().st_size + len(suffix)
    head = (f"POST /upload?path={urllib.parse.quote(str(folder), safe='')} HTTP/1.0\r\n"
            f"Host: 127.0.0.1:{port}\r\nUser-Agent: quillbay-bench\r\n"
            f"Content-Type: multipart/form-data; boundary={boundary}\r\n"
            f"Content-Length: {length}\r\n\r\n").encode("utf-8")
    return send_with_body(port, head, prefix, file_path, suffix)


def upload_put(port: int, url_path: str, file_path: Path) -> dict:
    head = (f"PUT {url_path} HTTP/1.0\r\nHost: 127.0.0.1:{port}\r\nUser-Agent: quillbay-bench\r\n"
            f"Content-Type: application/octet-stream\r\n"
            f"Content-Length: {file_path.stat().st_size}\r\n\r\n").encode("ascii")
    return send_with_body(port, head, b"", file_path, b"")


# --------------------------------------------------------------------- data


def make_listing_folder(folder: Path, count: int) -> None:
    """COUNT files with realistic names (one in ten Chinese) and sizes (sparse,
    so they cost no disk), and a few sub-folders."""
    folder.mkdir(parents=True)
    for i in range(count):
        name = f"照片 {i:06d}.jpg" if i % 10 == 0 else f"IMG_{i:06d} holiday & friends.jpg"
        fd = os.open(folder / name, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o644)
        os.ftruncate(fd, (i * 7919) % 50_000_000)
        os.close(fd)
    for i in range(min(10, max(1, count // 1000))):
        (folder / f"Folder {i:02d}").mkdir()


def make_big_file(path: Path, size: int) -> None:
    block = os.urandom(MIB)
    with open(path, "wb") as out:
        left = size
        while left > 0:
            out.write(block[: min(left, MIB)])
            left -= MIB
        out.flush()
        os.fsync(out.fileno())


def drop_file(path: Path) -> None:
    try:
        path.unlink()
    except FileNotFoundError:
        pass


# --------------------------------------------------------------- benchmarks


def median(values):
    return statistics.median(values) if values else None


def cpu_sample() -> tuple[float, float, float]:
    """Wall clock, CPU seconds used by every process of the machine, and CPU
    seconds used by this run (the driver and every child it has waited for:
    servers, wrk, ab)."""
    with open("/proc/stat") as stat:
        fields = [int(x) for x in stat.readline().split()[1:]]
    busy = (sum(fields[:8]) - fields[3] - fields[4]) / os.sysconf("SC_CLK_TCK")
    own = os.times()
    return time.monotonic(), busy, own.user + own.system + own.children_user + own.children_system


def others_share(start, end) -> float:
    """The share of all CPUs that processes outside this run took between two
    samples, in percent: the machine's load that the figures suffered."""
    wall = end[0] - start[0]
    others = (end[1] - start[1]) - (end[2] - start[2])
    return max(0.0, 100.0 * others / (wall * (os.cpu_count() or 1))) if wall > 0 else 0.0


class Bench:
    def __init__(self, args):
        self.args = args
        self.binary = Path(args.binary).resolve()
        self.data = WORK / "data"
        self.data.mkdir()
        self.results: dict = {"config": {}, "listing": {}, "wrk": {}, "ab": {}, "stop": {}, "download": {},
                              "upload": {}}
        self.deadline = time.monotonic() + args.budget

    def time_left(self) -> float:
        return self.deadline - time.monotonic()

    def servers_for(self, folder: Path) -> list[Server]:
        return [Quillbay(self.binary, folder), Nginx(folder), PythonHttp(folder)]

    # 1. Listing page of a large folder: time per page and peak memory.
    def listing(self):
        for count in self.args.listing_sizes:
            folder = self.data / f"list{count}"
            started = time.monotonic()
            make_listing_folder(folder, count)
            log(f"made {count} files in {time.monotonic() - started:.1f} s")
            repeats = self.args.listing_repeats if count <= 20_000 else max(3, self.args.listing_repeats - 2)
            servers = self.servers_for(folder)
            try:
                for server in servers:
                    server.start()
                entry: dict = {}
                for server in servers:
                    # Untimed: checks the page and warms the directory cache.
                    check = get(server.port, server.listing_path(), keep_body=True)
                    if check["status"] != 200:
                        raise BenchError(f"{server.name}: listing answered {check['status']}")
                    rows = check["body"].count(b"IMG_") + check["body"].count("照片".encode())
                    if rows < count:
                        # nginx writes each name twice (link and text): at least COUNT either way.
                        raise BenchError(f"{server.name}: listing shows {rows} names for {count} files")
                    entry[server.name] = {"page_bytes": check["body_bytes"], "seconds": [],
                                          "first_byte_seconds": []}
                # Round-robin, so a burst of load elsewhere hits all alike.
                for _ in range(repeats):
                    for server in servers:
                        result = get(server.port, server.listing_path())
                        if result["status"] != 200:
                            raise BenchError(f"{server.name}: listing answered {result['status']}")
                        entry[server.name]["seconds"].append(result["seconds"])
                        entry[server.name]["first_byte_seconds"].append(result["first_byte_seconds"])
                for server in servers:
                    e = entry[server.name]
                    e["median_ms"] = median(e["seconds"]) * 1000
                    e["median_first_byte_ms"] = median(e["first_byte_seconds"]) * 1000
                    e["peak_rss_kib"] = server.peak_rss_kib()
                    log(f"listing {count}: {server.name}: {e['median_ms']:.1f} ms/page "
                        f"({e['page_bytes'] / MIB:.1f} MiB), peak RSS {e['peak_rss_kib'] / 1024:.1f} MiB")
                self.results["listing"][count] = entry
            finally:
                for server in servers:
                    server.kill()
            if count > 20_000:
                shutil.rmtree(folder, ignore_errors=True)

    # 2. Requests per second on a 50-file listing, 16 clients, each connection
    # closed after its response: wrk (the tool) and ab (see README:
    # wrk mishandles responses that end with the connection).
    def wrk(self):
        folder = self.data / "list50"
        if not folder.exists():
            make_listing_folder(folder, 50)
        servers = self.servers_for(folder)
        rounds, seconds = self.args.wrk_rounds, self.args.wrk_seconds
        tools = ["wrk"] + (["ab"] if shutil.which("ab") else [])
        try:
            for server in servers:
                server.start()
            # Kept aside until complete, so that a failed run reports no half figures.
            found = {tool: {s.name: {"rounds": []} for s in servers} for tool in tools}
            for server in servers:
                found["wrk"][server.name]["idle_rss_kib"] = server.rss_kib()
            for _ in range(rounds):
                for tool in tools:
                    for server in servers:
                        url = f"http://127.0.0.1:{server.port}{server.listing_path()}"
                        overflows = listen_overflows()
                        if tool == "wrk":
                            command = ["wrk", "-t2", f"-c{self.args.wrk_connections}", f"-d{seconds}s",
                                       "--latency", "--timeout", "5s", "-H", "Connection: close", url]
                        else:
                            command = ["ab", "-q", "-l", "-r", "-s", "10", "-c", str(self.args.wrk_connections),
                                       "-t", str(seconds), "-n", "10000000", url]
                        output = subprocess.run(command, capture_output=True, text=True, timeout=seconds + 30,
                                                check=True).stdout
                        parsed = parse_wrk(output) if tool == "wrk" else parse_ab(output)
                        parsed["listen_overflows"] = listen_overflows() - overflows
                        found[tool][server.name]["rounds"].append(parsed)
                        log(f"{tool} {server.name}: {parsed['requests_per_second']:.0f} req/s, "
                            f"p50 {parsed['latency'].get('50%')}, p99 {parsed['latency'].get('99%')}, "
                            f"max {parsed['latency'].get('max')}, errors {parsed['errors']}, "
                            f"non-2xx {parsed['non_2xx']}, listen queue overflows {parsed['listen_overflows']}")
            for tool in tools:
                for server in servers:
                    e = found[tool][server.name]
                    e["median_rps"] = median([r["requests_per_second"] for r in e["rounds"]])
            for server in servers:
                found["wrk"][server.name]["peak_rss_kib"] = server.peak_rss_kib()
            self.results.update(found)
        finally:
            for server in servers:
                server.kill()

    # 3. Stop latency and idle memory of the console mode.
    def stop(self):
        folder = self.data / "list50"
        if not folder.exists():
            make_listing_folder(folder, 50)
        runs = []
        for _ in range(self.args.stop_repeats):
            server = Quillbay(self.binary, folder)
            try:
                server.start()
                time.sleep(self.args.settle)
                status = proc_status(server.process.pid)
                timing = server.stop_timed()
                timing.update({"idle_rss_kib": status["VmRSS"], "rss_anon_kib": status.get("RssAnon"),
                               "rss_file_kib": status.get("RssFile"), "threads": status.get("Threads")})
                runs.append(timing)
                log(f"stop: 已停止 after {timing['to_stopped_ms']:.1f} ms, exit after {timing['to_exit_ms']:.1f} ms "
                    f"(status {timing['status']}); idle RSS {status['VmRSS'] / 1024:.1f} MiB "
                    f"(anon {status.get('RssAnon', 0) / 1024:.1f}, file {status.get('RssFile', 0) / 1024:.1f})")
            finally:
                server.kill()
        self.results["stop"] = {
            "runs": runs,
            "median_to_stopped_ms": median([r["to_stopped_ms"] for r in runs]),
            "max_to_stopped_ms": max(r["to_stopped_ms"] for r in runs),
            "median_to_exit_ms": median([r["to_exit_ms"] for r in runs]),
            "median_idle_rss_kib": median([r["idle_rss_kib"] for r in runs]),
            "median_rss_anon_kib": median([r["rss_anon_kib"] for r in runs]),
            "median_rss_file_kib": median([r["rss_file_kib"] for r in runs]),
            "statuses": sorted({r["status"] for r in runs}),
        }

    # 4. and 5. Download and upload of one large file.
    def transfers(self):
        size = self.args.big_mib * MIB
        files = self.data / "files"
        files.mkdir()
        big = files / "big.bin"
        started = time.monotonic()
        make_big_file(big, size)
        log(f"wrote {size / MIB:.0f} MiB in {time.monotonic() - started:.1f} s")
        try:
            self.download(big, size)
            self.upload(big, size)
        finally:
            drop_file(big)

    def download(self, big: Path, size: int):
        servers = self.servers_for(big.parent)
        try:
            for server in servers:
                server.start()
            entry = {s.name: {"seconds": []} for s in servers}
            get(servers[0].port, servers[0].download_path(big.name))  # untimed: page cache warm
            for _ in range(self.args.download_repeats):
                for server in servers:
                    if self.time_left() < 60:
                        raise BenchError("time budget spent during the downloads")
                    result = get(server.port, server.download_path(big.name))
                    if result["status"] != 200 or result["body_bytes"] != size:
                        raise BenchError(f"{server.name}: download gave {result['status']}, "
                                         f"{result['body_bytes']} of {size} bytes")
                    entry[server.name]["seconds"].append(result["seconds"])
            for server in servers:
                e = entry[server.name]
                e["median_mib_s"] = size / MIB / median(e["seconds"])
                e["best_mib_s"] = size / MIB / min(e["seconds"])
                e["peak_rss_kib"] = server.peak_rss_kib()
                log(f"download {server.name}: {e['median_mib_s']:.0f} MiB/s (best {e['best_mib_s']:.0f})")
            self.results["download"] = entry
        finally:
            for server in servers:
                server.kill()

    def upload(self, big: Path, size: int):
        ours_root = self.data / "upload-quillbay"
        dav_root = self.data / "upload-nginx"
        ours_root.mkdir()
        dav_root.mkdir()
        ours = Quillbay(self.binary, ours_root)
        nginx = Nginx(self.data / "files", dav_root=dav_root)
        try:
            ours.start()
            nginx.start()
            entry = {ours.name: {"seconds": []}, nginx.name: {"seconds": []}}
            for attempt in range(self.args.upload_repeats):
                if self.time_left() < 60:
                    raise BenchError("time budget spent during the uploads")
                name = f"upload-{attempt}.bin"
                # quillbay: multipart/form-data POST, as a browser sends it.
                result = upload_multipart(ours.port, ours_root, big, name)
                stored = ours_root / name
                if result["status"] != 200 or '"success": true' not in result["body"] or \
                        stored.stat().st_size != size:
                    raise BenchError(f"quillbay upload: {result['status']} {result['body'][:200]}")
                entry[ours.name]["seconds"].append(result["seconds"])
                drop_file(stored)
                # nginx: WebDAV PUT.
                result = upload_put(nginx.port, f"/dav/{name}", big)
                stored = dav_root / name
                if result["status"] not in (201, 204) or stored.stat().st_size != size:
                    raise BenchError(f"nginx PUT: {result['status']} {result['body'][:200]}")
                entry[nginx.name]["seconds"].append(result["seconds"])
                drop_file(stored)
            for server in (ours, nginx):
                e = entry[server.name]
                e["median_mib_s"] = size / MIB / median(e["seconds"])
                e["best_mib_s"] = size / MIB / min(e["seconds"])
                e["peak_rss_kib"] = server.peak_rss_kib()
                log(f"upload {server.name}: {e['median_mib_s']:.0f} MiB/s (best {e['best_mib_s']:.0f}), "
                    f"peak RSS {e['peak_rss_kib'] / 1024:.1f} MiB")
            leftovers = [p.name for p in ours_root.iterdir()]
            if leftovers:
                raise BenchError(f"quillbay left files behind after the uploads: {leftovers}")
            self.results["upload"] = entry
        finally:
            ours.kill()
            nginx.kill()


def listen_overflows() -> int:
    """The kernel's count of connections dropped because an accept queue was
    full (all of this machine's listeners)."""
    with open("/proc/net/netstat") as netstat:
        lines = [line.split() for line in netstat if line.startswith("TcpExt:")]
    names, values = lines[0], lines[1]
    return int(values[names.index("ListenOverflows")])


def parse_ab(output: str) -> dict:
    parsed = {"requests_per_second": 0.0, "latency": {}, "errors": {}, "non_2xx": 0, "requests": 0}
    for line in output.splitlines():
        words = line.split()
        if not words:
            continue
        if line.startswith("Requests per second:"):
            parsed["requests_per_second"] = float(words[3])
        elif line.startswith("Complete requests:"):
            parsed["requests"] = int(words[2])
        elif line.startswith("Failed requests:") and int(words[2]):
            parsed["errors"]["failed"] = int(words[2])
        elif line.startswith("Non-2xx responses:"):
            parsed["non_2xx"] = int(words[2])
        elif len(words) >= 2 and words[0] in ("50%", "99%") and words[1].isdigit():
            parsed["latency"][words[0]] = words[1] + "ms"
        elif len(words) >= 2 and words[0] == "100%" and words[1].isdigit():
            parsed["latency"]["max"] = words[1] + "ms"
    return parsed


def parse_wrk(output: str) -> dict:
    parsed = {"requests_per_second": 0.0, "latency": {}, "errors": {}, "non_2xx": 0, "requests": 0}
    in_distribution = False
    for line in output.splitlines():
        words = line.split()
        if not words:
            continue
        if line.startswith("Requests/sec:"):
            parsed["requests_per_second"] = float(words[1])
        elif words[0] == "Latency" and len(words) >= 4:
            parsed["latency"]["avg"] = words[1]
            parsed["latency"]["max"] = words[3]
        elif "requests in" in line:
            parsed["requests"] = int(words[0])
        elif line.strip().startswith("Socket errors:"):
            for part in line.split(":", 1)[1].split(","):
                key, value = part.split()
                parsed["errors"][key] = int(value)
        elif line.strip().startswith("Non-2xx or 3xx responses:"):
            parsed["non_2xx"] = int(words[-1])
        elif line.strip().startswith("Latency Distribution"):
            in_distribution = True
        elif in_distribution and words[0].endswith("%") and len(words) == 2:
            parsed["latency"][words[0]] = words[1]
        else:
            in_distribution = False
    return parsed


# ------------------------------------------------------------------- report


def fmt(value, digits=1, unit=""):
    if value is None:
        return "–"
    return f"{value:,.{digits}f}{unit}"


def verdict(ok):
    if ok is None:
        return "–"
    return "✅ met" if ok else "❌ missed"


def build_report(results: dict) -> str:
    c = results["config"]
    lines = [
        "# Quillbay benchmarks",
        "",
        f"Run {c['date']} on {c['machine']}; quillbay {c['commit']}; {c['nginx']}; Python {c['python']}; "
        f"{c['wrk']}.",
        f"Machine load: {c['cpus']} CPUs; load average (1 min) {c['load_start']:.2f} at the start, "
        f"{c['load_end']:.2f} at the end; other processes than this run's took "
        f"{c['others_cpu_percent']:.0f} % of the CPUs during the run ("
        + ", ".join(f"{k} {v:.0f} %" for k, v in c.get("others_cpu_by_section", {}).items()) + ").",
        f"Settings: listing repeats {c['listing_repeats']} (10k) / {max(3, c['listing_repeats'] - 2)} (100k), "
        f"wrk {c['wrk_rounds']} × {c['wrk_seconds']} s with {c['wrk_connections']} connections and "
        f"`Connection: close` (then ab alike), downloads {c['big_mib']} MiB × {c['download_repeats']}, uploads × "
        f"{c['upload_repeats']}, stop × {c['stop_repeats']}.",
        "",
        "| Measure | Quillbay | nginx | python http.server | Quillbay ÷ nginx | Target | |",
        "|---|---:|---:|---:|---:|---|---|",
    ]
    Q, N, P = "quillbay", "nginx", "python http.server"

    def row(measure, ours, nginx, python, ratio, target, ok):
        lines.append(f"| {measure} | {ours} | {nginx} | {python} | {ratio} | {target} | {verdict(ok)} |")

    for count, entry in sorted(results["listing"].items(), key=lambda kv: int(kv[0])):
        label = f"{int(count):,}"
        q, n, p = entry.get(Q), entry.get(N), entry.get(P)
        ratio = q["median_ms"] / n["median_ms"] if q and n else None
        row(f"Listing {label} files: time per page (median)",
            fmt(q and q["median_ms"], 1, " ms"), fmt(n and n["median_ms"], 1, " ms"),
            fmt(p and p["median_ms"], 1, " ms"), fmt(ratio, 2, "×"), "≤ 1.0× nginx", ratio is not None and ratio <= 1.0)
        row(f"Listing {label} files: time to first byte (median)",
            fmt(q and q["median_first_byte_ms"], 1, " ms"), fmt(n and n["median_first_byte_ms"], 1, " ms"),
            fmt(p and p["median_first_byte_ms"], 1, " ms"),
            fmt(q["median_first_byte_ms"] / n["median_first_byte_ms"] if q and n else None, 2, "×"), "", None)
        row(f"Listing {label} files: page size",
            fmt(q and q["page_bytes"] / MIB, 1, " MiB"), fmt(n and n["page_bytes"] / MIB, 1, " MiB"),
            fmt(p and p["page_bytes"] / MIB, 1, " MiB"),
            fmt(q["page_bytes"] / n["page_bytes"] if q and n else None, 1, "×"), "", None)
        row(f"Listing {label} files: peak RSS (VmHWM)",
            fmt(q and q["peak_rss_kib"] / 1024, 1, " MiB"), fmt(n and n["peak_rss_kib"] / 1024, 1, " MiB"),
            fmt(p and p["peak_rss_kib"] / 1024, 1, " MiB"),
            fmt(q["peak_rss_kib"] / n["peak_rss_kib"] if q and n else None, 1, "×"), "(reported)", None)

    for tool, label in (("wrk", "wrk"), ("ab", "ab, cross-check")):
        w = results.get(tool)
        if not w:
            continue
        q, n, p = w.get(Q), w.get(N), w.get(P)
        ratio = q["median_rps"] / n["median_rps"] if q and n else None
        row(f"Listing 50 files, {c['wrk_connections']} clients, {label}: requests/s (median of rounds)",
            fmt(q and q["median_rps"], 0), fmt(n and n["median_rps"], 0), fmt(p and p["median_rps"], 0),
            fmt(ratio, 2, "×"), "≥ 0.8× nginx", ratio is not None and ratio >= 0.8)

        def each(e, pick):
            values = [pick(r) for r in e["rounds"]] if e else []
            return " / ".join(str(v) for v in values if v is not None) or "–"

        for key in ("50%", "99%", "max"):
            row(f"… {tool} latency {key} per round", *(each(e, lambda r: r["latency"].get(key)) for e in (q, n, p)),
                "", "", None)
        row(f"… {tool} socket errors + non-2xx per round",
            *(each(e, lambda r: sum(r["errors"].values()) + r["non_2xx"]) for e in (q, n, p)), "", "", None)
        row(f"… listen queue overflows (kernel) per round",
            *(each(e, lambda r: r["listen_overflows"]) for e in (q, n, p)), "", "", None)

    s = results["stop"]
    if s:
        row("Stop: SIGINT → “已停止” (median / max)",
            f"{fmt(s['median_to_stopped_ms'], 1)} / {fmt(s['max_to_stopped_ms'], 1)} ms", "", "", "",
            "≪ 1000 ms (wake-up)", s["max_to_stopped_ms"] < 1000)
        row("Stop: SIGINT → process exit (median)", fmt(s["median_to_exit_ms"], 1, " ms") +
            f", status {','.join(map(str, s['statuses']))}", "", "", "", "exit 0", s["statuses"] == [0])
        w = results.get("wrk") or {}
        row("Idle RSS of the console mode after start (VmRSS)",
            fmt(s["median_idle_rss_kib"] / 1024, 1, " MiB"),
            fmt(w[N]["idle_rss_kib"] / 1024, 1, " MiB") + " (master + workers)" if N in w else "–",
            fmt(w[P]["idle_rss_kib"] / 1024, 1, " MiB") if P in w else "–", "", "< 10 MiB",
            s["median_idle_rss_kib"] < 10 * 1024)
        row("… of which anonymous / file-backed (shared libraries)",
            f"{fmt(s['median_rss_anon_kib'] / 1024, 1)} / {fmt(s['median_rss_file_kib'] / 1024, 1)} MiB",
            "", "", "", "", None)

    d = results["download"]
    if d:
        q, n, p = d.get(Q), d.get(N), d.get(P)
        ratio = q["median_mib_s"] / n["median_mib_s"] if q and n else None
        row(f"Download {c['big_mib']} MiB: throughput (median)",
            fmt(q and q["median_mib_s"], 0, " MiB/s"), fmt(n and n["median_mib_s"], 0, " MiB/s"),
            fmt(p and p["median_mib_s"], 0, " MiB/s"), fmt(ratio, 2, "×"), "≥ 0.9× nginx",
            ratio is not None and ratio >= 0.9)
    u = results["upload"]
    if u:
        q, n = u.get(Q), u.get(N)
        ratio = q["median_mib_s"] / n["median_mib_s"] if q and n else None
        row(f"Upload {c['big_mib']} MiB: throughput (median; ours multipart POST, nginx WebDAV PUT)",
            fmt(q and q["median_mib_s"], 0, " MiB/s"), fmt(n and n["median_mib_s"], 0, " MiB/s"), "n/a",
            fmt(ratio, 2, "×"), "≥ 0.8× nginx", ratio is not None and ratio >= 0.8)
        row("Upload: server peak RSS (VmHWM)", fmt(q and q["peak_rss_kib"] / 1024, 1, " MiB"),
            fmt(n and n["peak_rss_kib"] / 1024, 1, " MiB"), "n/a", "", "< 64 MiB",
            q is not None and q["peak_rss_kib"] < 64 * 1024)

    lines += [
        "",
        "Times are from before the connect to the last byte, measured by one Python client on the same machine;",
        "client and servers share the CPUs. Peak RSS is VmHWM of a fresh server process per folder (nginx: its",
        "worker). `bench/results/latest.json` holds every single figure.",
    ]
    return "\n".join(lines) + "\n"


# --------------------------------------------------------------------- main


def tool_version(command) -> str:
    try:
        result = subprocess.run(command, capture_output=True, text=True, timeout=10)
        text = (result.stdout + result.stderr).strip().splitlines()
        return text[0] if text else "?"
    except (OSError, subprocess.TimeoutExpired):
        return "?"


def main() -> int:
    global WORK, REGISTRY
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--binary", default=os.environ.get("QUILLBAY_BINARY", REPO / "build/release/quillbay"))
    parser.add_argument("--only", nargs="*", choices=["listing", "wrk", "stop", "transfers"],
                        help="run only these benchmarks")
    parser.add_argument("--quick", action="store_true", help="small sizes and short runs, to try the script")
    parser.add_argument("--listing-sizes", type=int, nargs="*", default=[10_000, 100_000])
    parser.add_argument("--listing-repeats", type=int, default=7)
    parser.add_argument("--wrk-seconds", type=int, default=5)
    parser.add_argument("--wrk-rounds", type=int, default=3)
    parser.add_argument("--wrk-connections", type=int, default=16)
    parser.add_argument("--stop-repeats", type=int, default=5)
    parser.add_argument("--settle", type=float, default=1.0, help="seconds between start-up and the idle reading")
    parser.add_argument("--big-mib", type=int, default=1024)
    parser.add_argument("--download-repeats", type=int, default=5)
    parser.add_argument("--upload-repeats", type=int, default=3)
    parser.add_argument("--budget", type=int, default=DEFAULT_BUDGET, help="seconds for the whole run")
    parser.add_argument("--work", help="temporary folder to use (default: a new one under $TMPDIR)")
    parser.add_argument("--pid-file", help="where to list the started processes (for bench/run's trap)")
    parser.add_argument("--results", default=str(REPO / "bench/results"))
    args = parser.parse_args()
    if args.quick:
        args.listing_sizes = [1_000, 5_000]
        args.listing_repeats = 3
        args.wrk_seconds, args.wrk_rounds = 2, 1
        args.stop_repeats = 2
        args.big_mib = 64
        args.download_repeats = args.upload_repeats = 2

    binary = Path(args.binary)
    if not os.access(binary, os.X_OK):
        print(f"no program at {binary}: build it first (make build)", file=sys.stderr)
        return 2
    for tool in ("nginx", "wrk"):
        if not shutil.which(tool):
            print(f"{tool} is missing: QUILLBAY_SETUP_BENCH=1 scripts/setup installs it", file=sys.stderr)
            return 2

    own_work = args.work is None
    WORK = Path(args.work) if args.work else Path(tempfile.mkdtemp(prefix="quillbay-bench-"))
    WORK.mkdir(parents=True, exist_ok=True)
    REGISTRY = Registry(Path(args.pid_file) if args.pid_file else None)

    def on_signal(number, _frame):
        raise KeyboardInterrupt(f"signal {number}")

    def on_alarm(_number, _frame):
        raise TimeoutError(f"the run took longer than its budget of {args.budget} s")

    signal.signal(signal.SIGTERM, on_signal)
    signal.signal(signal.SIGHUP, on_signal)
    signal.signal(signal.SIGALRM, on_alarm)
    signal.alarm(args.budget)

    bench = Bench(args)
    commit = tool_version(["git", "-C", str(REPO), "rev-parse", "--short", "HEAD"])
    dirty = tool_version(["git", "-C", str(REPO), "status", "--porcelain", "--untracked-files=no"])
    bench.results["config"] = {
        "date": datetime.datetime.now().strftime("%Y-%m-%d %H:%M"),
        "machine": f"{platform.node()} ({platform.machine()}, Linux {platform.release()})",
        "cpus": os.cpu_count(),
        "commit": commit + (" (with local changes)" if dirty not in ("", "?") else ""),
        "nginx": tool_version(["nginx", "-v"]).replace("nginx version: ", ""),
        "wrk": tool_version(["wrk", "-v"]).split(" Copyright")[0].strip(),
        "python": platform.python_version(),
        "load_start": os.getloadavg()[0],
        "listing_repeats": args.listing_repeats, "wrk_seconds": args.wrk_seconds, "wrk_rounds": args.wrk_rounds,
        "wrk_connections": args.wrk_connections, "big_mib": args.big_mib,
        "download_repeats": args.download_repeats, "upload_repeats": args.upload_repeats,
        "stop_repeats": args.stop_repeats,
    }
    cpu_start = cpu_sample()
    log(f"work folder {WORK}; load average {os.getloadavg()[0]:.2f}")
    status = 0
    try:
        wanted = args.only or ["listing", "wrk", "stop", "transfers"]
        for name in ["listing", "wrk", "stop", "transfers"]:
            if name in wanted:
                bench.results["config"].setdefault("load_by_section", {})[name] = round(os.getloadavg()[0], 2)
                log(f"--- {name} (load average {os.getloadavg()[0]:.2f})")
                before = cpu_sample()
                try:
                    getattr(bench, name)()
                finally:
                    share = others_share(before, cpu_sample())
                    bench.results["config"].setdefault("others_cpu_by_section", {})[name] = round(share, 1)
                    log(f"--- {name} done; other processes took {share:.0f} % of the CPUs meanwhile")
    except (Exception, KeyboardInterrupt) as failure:
        log(f"benchmark failed: {type(failure).__name__}: {failure}")
        status = 1
    finally:
        signal.alarm(0)
        REGISTRY.stop_all()
        if own_work:
            shutil.rmtree(WORK, ignore_errors=True)

    bench.results["config"]["others_cpu_percent"] = round(others_share(cpu_start, cpu_sample()), 1)
    bench.results["config"]["load_end"] = os.getloadavg()[0]
    report = build_report(bench.results)
    if status:
        report += "\n**This run did not complete; the figures above are partial.**\n"
    print(report)
    results = Path(args.results)
    results.mkdir(parents=True, exist_ok=True)
    (results / "latest.md").write_text(report)
    (results / "latest.json").write_text(json.dumps(bench.results, indent=2, ensure_ascii=False, default=str))
    log(f"written to {results / 'latest.md'}")
    return status


if __name__ == "__main__":
    sys.exit(main())
