# SPDX-License-Identifier: MIT
# bash completion for mirelctl: commands, options, and the values of the options that take a
# fixed set. It needs nothing but bash itself.
_mirelctl() {
  local current=${COMP_WORDS[COMP_CWORD]}
  local previous=${COMP_WORDS[COMP_CWORD-1]}
  local commands="list monitor loopback send receive reset status purge version demo bridge help"
  local options="--baud --format --flow --timeout --bytes --min --chunk --text --file --seconds
                 --settle --simulate --link --follow --help --version"

  # --name=value: complete the value after the '='. Bash splits words at '=' by default
  # (COMP_WORDBREAKS), so look one or two words back as well.
  if [[ $current == --*=* ]]; then
    previous=${current%%=*}
    current=${current#*=}
  elif [[ $current == "=" ]]; then
    current=""
  elif [[ $previous == "=" && COMP_CWORD -ge 2 ]]; then
    previous=${COMP_WORDS[COMP_CWORD-2]}
  fi

  case $previous in
    --flow)
      COMPREPLY=($(compgen -W "none rtscts dtrdsr xonxoff" -- "$current"))
      return
      ;;
    --format)
      COMPREPLY=($(compgen -W "8N1 8E1 8O1 8M1 8S1 7N1 7E1 7O1 7M1 7S1" -- "$current"))
      return
      ;;
    --baud)
      COMPREPLY=($(compgen -W "300 600 1200 2400 4800 9600 19200 38400 57600 115200" -- "$current"))
      return
      ;;
    --file | --link)
      COMPREPLY=($(compgen -f -- "$current"))
      return
      ;;
    --timeout | --bytes | --min | --chunk | --text | --seconds | --settle | --simulate)
      COMPREPLY=()
      return
      ;;
  esac

  if [[ $current == -* ]]; then
    COMPREPLY=($(compgen -W "$options" -- "$current"))
    return
  fi
  # The first word that is neither an option nor an option's value is the command.
  local i word command=""
  for ((i = 1; i < COMP_CWORD; i++)); do
    word=${COMP_WORDS[i]}
    case $word in
      --help | --version | --follow | --) ;;
      --*=*) ;;
      --*) if [[ ${COMP_WORDS[i+1]} == "=" ]]; then ((i += 2)); else ((i++)); fi ;;
      *) command=$word; break ;;
    esac
  done
  # mirelctl help COMMAND: the command whose help to print.
  if [[ -z $command || ($command == help && $i -eq $((COMP_CWORD - 1))) ]]; then
    COMPREPLY=($(compgen -W "$commands" -- "$current"))
  fi
}
complete -F _mirelctl mirelctl
