#!/bin/sh
# Starts and stops the node's docker engine, as its service unit would: dockerd.sh start|stop|restart|is-active CGROUP
PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin
cgroup=$2 pid_file=/run/rig/dockerd.pid log=/run/rig/dockerd.log

running() { [ -f $pid_file ] && kill -0 "$(cat $pid_file)" 2> /dev/null; }

start() {
    running && return
    (cd / && exec setsid dockerd --cgroup-parent "/$cgroup") < /dev/null > $log 2>&1 &
    echo $! > $pid_file
    until curl --silent --fail --max-time 1 --output /dev/null --unix-socket /run/docker.sock http://docker/_ping; do
        running || { echo "Job for docker.service failed: $(tail -n 3 $log)" >&2; return 1; }
        sleep 0.02
    done
}

stop() {
    running && kill "$(cat $pid_file)"
    while running; do sleep 0.02; done
}

case $1 in
    start) start ;;
    stop) stop ;;
    restart) stop; start ;;
    is-active) if running; then echo active; else echo inactive; exit 3; fi ;;
esac
