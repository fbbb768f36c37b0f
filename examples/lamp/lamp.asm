; Lamp: the sample project. Pin 0 of port 1 is switched on and off with a counted delay;
; the port names come from the project's include file.

CHIP KVX8A01
        INCLUDE ports.inc

STEPS   = 100                   ; passes of the delay loop per half period

reset:
        JMP     start           ; words 4 to 7 are kept free for the chip's test code
        ORG     8
interrupt:
        RETI

start:
        MOV     A,#01h
        B0MOV   PORT1M,A
toggle:
        B0MOV   A,PORT1
        XOR     A,#01h
        B0MOV   PORT1,A
        CALL    wait
        JMP     toggle

wait:
        MOV     A,#STEPS
        B0MOV   DELAY,A
wait_loop:
        DECMS   DELAY
        JMP     wait_loop
        RET
